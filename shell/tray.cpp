// The program in the desktop's tray: its icon with the menu (Open Kivo, Check for mail now, Lock, Quit), the
// icon's title with the unread count, and the notice of new mail while the window is not in front.

#include <algorithm>
#include <string>

#include "app/app.h"
#include "platform/desktop_notice.h"
#include "platform/tray_icon.h"
#include "platform/ui_thread.h"
#include "platform/window.h"

namespace kivo {

namespace {

enum TrayCommand { kTrayOpen = 1, kTrayCheck = 2, kTrayLock = 3, kTrayQuit = 4 };

}  // namespace

void App::addTrayIcon() {
    // A window without a desktop (tests draw such windows themselves) has no tray either.
    if (trayIcon || !nativeToplevel(hwnd)) return;
    const std::vector<TrayMenuItem> menu = {{kTrayOpen, "Open Kivo"},
                                            {kTrayCheck, "Check for mail now"},
                                            {kTrayLock, "Lock"},
                                            {0, ""},
                                            {kTrayQuit, "Quit"}};
    // The choice is acted on once the menu has finished with it (Quit takes the icon and its menu away).
    auto chosen = [this](int command) { postToUi(hwnd, [this, command] { trayCommand(command); }); };
    // The icon counts as added while a tray shows it: without one, closing the window must not hide it.
    auto hostChanged = [this](bool hosted) { trayAdded = hosted; };
    trayIcon = std::make_unique<TrayIcon>("Kivo", menu, chosen, hostChanged);
    showTrayTitle();
    showTrayLock();
}

void App::removeTrayIcon() {
    trayIcon.reset();
    trayAdded = false;
}

void App::trayCommand(int command) {
    switch (command) {
        case kTrayOpen:
            showMain();
            break;
        case kTrayCheck:
            if (locked) break;
            wakeWatchers();
            if (curAccount != 0) syncCurrent(false);
            break;
        case kTrayLock:
            if (!locked) lock();
            break;
        case kTrayQuit:
            quit();
            break;
        default:
            break;
    }
}

void App::showTrayTitle() {
    if (!trayIcon) return;
    trayIcon->setTitle(badgeTotal > 0 ? "Kivo \u2014 " + std::to_string(badgeTotal) + " unread" : "Kivo");
}

void App::showTrayLock() {
    if (!trayIcon) return;
    trayIcon->setEnabled(kTrayCheck, !locked);
    trayIcon->setEnabled(kTrayLock, !locked);
}

bool App::inFront() {
    ShowState state = ShowState::normal;
    PixelRect normal;
    return hasFocus(hwnd) && isWindowVisible(hwnd) && getWindowPlacement(hwnd, state, normal) &&
           state != ShowState::minimised;
}

void App::showNotice(const std::string& title, const std::string& text) {
    // A click on the notice brings the window up, unless it has gone by then.
    showDesktopNotice(title, text, [this, window = hwnd] { postToUi(window, [this] { showMain(); }); });
}

void App::notifyNewMail(int64_t accountId, const std::vector<MsgHead>& heads) {
    if (!optNotify || heads.empty() || inFront()) return;
    // The latest message speaks for the event: the one with the highest UID (the watcher lists the rows
    // highest first, so the list's own last row is the earliest).
    const MsgHead& last = *std::max_element(heads.begin(), heads.end(),
                                            [](const MsgHead& a, const MsgHead& b) { return a.uid < b.uid; });
    std::string sender;
    if (!last.from.empty())
        sender = last.from.front().name.empty() ? last.from.front().email : last.from.front().name;
    const AccountEntry* entry = findAccount(accountId);
    const std::string label = entry ? entry->account.label : std::string();
    const std::string title = heads.size() == 1
                                  ? sender + " \u2014 " + label
                                  : std::to_string(heads.size()) + " new messages \u2014 " + label;
    showNotice(title, last.subject.empty() ? "(no subject)" : last.subject);
}

}  // namespace kivo
