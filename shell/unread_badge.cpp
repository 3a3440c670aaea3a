// The unread count outside the window's content: the window title, the tray icon's title, the launcher's
// number and the badge on the window's icon. The total is the unread mail of every shown mailbox's inbox;
// the desktop is touched only when it changes.

#include "ui/unread_badge.h"
#include "app/app.h"
#include "platform/launcher_count.h"
#include "platform/window.h"

namespace kivo {

namespace {

// The window's icon with the badge: the size of the largest icon a task bar usually asks for.
constexpr int kBadgedIconSize = 64;

}  // namespace

int64_t App::unreadTotal() const {
    if (locked) return 0;
    int64_t total = 0;
    for (const AccountEntry& entry : accounts) {
        auto role = entry.roles.find("inbox");
        const std::string& inbox = role != entry.roles.end() ? role->second : std::string("INBOX");
        auto counts = entry.counts.find(inbox);
        if (counts != entry.counts.end()) total += counts->second.unseen;
    }
    return total;
}

void App::updateUnreadBadge() {
    const int64_t total = unreadTotal();
    if (total == badgeTotal) return;
    badgeTotal = total;
    const std::string number = std::to_string(total);
    setWindowTitle(hwnd, total > 0 ? "(" + number + ") Kivo" : "Kivo");
    showTrayTitle();
    showLauncherCount(total);
    const std::vector<std::uint32_t> icon = drawBadgedIcon(total, kBadgedIconSize);
    setWindowIcon(hwnd, icon.empty() ? nullptr : icon.data(), kBadgedIconSize);
}

}  // namespace kivo
