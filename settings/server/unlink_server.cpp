// Unlinking this PC from the Kivo server: after a question, the server is told to forget this PC's key (in
// the background; its answer does not matter), the server mailboxes and their mail go from this PC, the
// key and the synchronisation cursors are cleared and the contacts and notes synchronisation stops.
// Nothing changes on the server; this PC's own mailboxes stay as they are.

#include <exception>

#include "app/app.h"
#include "platform/message_box.h"
#include "store/store.h"
#include "ui/wide_text.h"

namespace kivo {

namespace {

constexpr int kDeviceUnlinkSec = 15;

}  // namespace

void App::unlinkServer() {
    const std::string url = db.getSetting("link.url", "");
    const std::u16string server = addressLabel(url);
    std::vector<int64_t> serverMailboxes;
    for (const Account& a : db.accounts())
        if (a.kind == "server") serverMailboxes.push_back(a.id);
    const size_t n = serverMailboxes.size();
    const std::string question = "Unlink this PC from " + toUtf8(server) + "?\n\n" + std::to_string(n) +
                                 (n == 1 ? " mailbox from the server and its mail are"
                                         : " mailboxes from the server and their mail are") +
                                 " removed from this PC. Nothing changes on the server.\n\nThis PC's own "
                                 "copies of those mailboxes stay "
                                 "switched off until you switch them back on in Settings > Mailboxes.";
    if (!askOkCancel(hwnd, question, BoxIcon::question, BoxAnswer::cancel)) return;

    if (serverLink) {
        workers.start([link = serverLink](const std::atomic<bool>&) {
            try {
                link->call("device_unlink", Json::object(), kDeviceUnlinkSec);
            } catch (const std::exception&) {
                // This PC is unlinked whatever the server answers.
            }
        });
    }
    for (int64_t id : serverMailboxes) {
        retireWatcher(id);
        retireLanes(id);
        db.deleteAccount(id);
        if (curAccount == id) clearSelection();
    }
    // The synchronisation threads stop first, so that no pass under way writes its cursor back after the
    // reset (both cut their call short; the calendar one starts again: it also sends this PC's own
    // invitations).
    stopBookSync();
    stopCalSync();
    forgetServerLink(db);
    serverUnlinked = false;
    reloadServerLink();
    startCalSync();
    loadAccounts();
    if (curAccount == 0 && !accounts.empty()) selectFolder(accounts.front().account.id, "INBOX", false);
    toast(u"Unlinked from " + server, false);
    invalidate();
}

}  // namespace kivo
