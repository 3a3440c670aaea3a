// The main window's watchers: one per shown mailbox while the program is unlocked; their reports change
// the sidebar's status, the counts and the list, and go into the activity log.

#include <utility>
#include <vector>

#include "app/app.h"
#include "platform/ui_thread.h"
#include "store/store.h"
#include "ui/wide_text.h"

namespace kivo {

// Can be called again at any time: a mailbox that already has a watcher keeps it, and just the
// missing ones are started.
void App::startWatchers() {
    const WindowHandle window = hwnd;
    for (const AccountEntry& e : accounts) {
        const int64_t id = e.account.id;
        if (watchers.count(id)) continue;
        // On the watcher's thread the report is only copied and handed over; the window applies it.
        auto watcher = std::make_unique<Watcher>(
            db, e.account,
            [this, window](const WatchEvent& event) {
                // The event is captured by value, because the reference belongs to the watcher's
                // thread and may be gone when the window gets to it.
                postToUi(window, [this, event] { onWatchEvent(event); });
            },
            watchTimings);
        watcher->start();
        watchers[id] = std::move(watcher);
    }
}

void App::stopWatchers() {
    // Each is told to stop at once, so they all wind down together, each on a thread of its own.
    for (auto& [id, watcher] : watchers) retired.retire(std::move(watcher));
    // The loop above leaves null pointers in the map; they must go before wakeWatchers or
    // onWatchEvent dereferences one.
    watchers.clear();
}

void App::retireWatcher(int64_t accountId) {
    auto it = watchers.find(accountId);
    if (it == watchers.end()) return;
    // Ownership is taken out before the erase, so erasing destroys an empty slot and the watcher
    // itself goes to `retired`.
    std::unique_ptr<Watcher> watcher = std::move(it->second);
    watchers.erase(it);
    retired.retire(std::move(watcher));
}

// Does nothing for a mailbox without a watcher.
void App::wakeWatcher(int64_t accountId) {
    auto it = watchers.find(accountId);
    if (it != watchers.end()) it->second->wake();
}

void App::wakeWatchers() {
    for (auto& [id, watcher] : watchers) watcher->wake();
}

// Runs on the window's thread, posted there by the callback in startWatchers, so it may change the
// entry, the counts and the list directly.
void App::onWatchEvent(const WatchEvent& event) {
    AccountEntry* entry = findAccount(event.account);
    if (!entry) return;  // the mailbox went meanwhile
    const std::string& source = entry->account.email;
    const bool server = entry->account.kind == "server";
    auto watcher = watchers.find(event.account);
    // Read now, not when the report was sent. A report can arrive after its watcher was retired;
    // the status then counts as "idle".
    const std::string status = watcher == watchers.end() ? "idle" : watcher->second->status();
    const bool shownMailbox = curAccount == event.account;
    // A report without a folder name is taken to be about the inbox.
    const std::string folder = event.folder.empty() ? "INBOX" : event.folder;

    switch (event.kind) {
        case WatchEvent::connected: {
            std::string text = server ? "connected to the server" : "connected";
            // A status other than these two leaves the text without a suffix.
            if (status == "idle")
                text += " (push)";
            else if (status == "poll")
                text += " (checking regularly, no push)";
            logEvent("ok", source, text);
            entry->status = status;
            entry->statusError.clear();
            // Folders are taken afresh from the store before the counts are loaded.
            entry->setFolders(db.folders(event.account), db.folderRoles(entry->account));
            loadCounts(event.account);
            break;
        }
        case WatchEvent::failed: {
            std::string text = "offline: " + event.text;
            // The count is the wait in seconds here: 30 adds "(retry in 30 s)", and 0 adds
            // nothing.
            if (event.count > 0) text += " (retry in " + std::to_string(event.count) + " s)";
            logEvent("warn", source, text);
            entry->status = "down";
            entry->statusError = event.text;
            break;
        }
        case WatchEvent::newMail:
            logEvent("ok", source, std::to_string(event.heads.size()) + " new in " + folder);
            loadCounts(event.account);
            // The counts change whichever folder is open, but the list is reloaded only when it
            // shows the folder that got the mail.
            if (shownMailbox && curFolder == folder) reloadList();
            notifyNewMail(event.account, event.heads);
            break;
        case WatchEvent::folderChanged:
            loadCounts(event.account);
            if (shownMailbox && curFolder == event.folder) reloadList();
            break;
        case WatchEvent::rulesSorted:
            logEvent("info", source, "rules sorted " + std::to_string(event.count) + " message(s)");
            loadCounts(event.account);
            // Rules can move mail between folders, so the list is reloaded whichever folder of
            // this mailbox is open.
            if (shownMailbox) reloadList();
            toast(u"Rules sorted " + toWide(std::to_string(event.count)) +
                      (event.count == 1 ? u" new message" : u" new messages"),
                  false);
            break;
        // A warning is logged and shown, but leaves the mailbox's status as it was.
        case WatchEvent::warning:
            logEvent("warn", source, event.text);
            toast(toWide(event.text), true);
            break;
        case WatchEvent::unlinked:
            logEvent("error", source, "unlinked: " + event.text);
            entry->status = "down";
            entry->statusError = event.text;
            // Shows its toast just the first time, so several mailboxes reporting the same
            // unlinking don't repeat it.
            noteServerUnlinked();
            break;
        default:
            // Returns instead of breaking, so an unknown report causes no repaint.
            return;  // no such report
    }
    invalidate();
}

}  // namespace kivo
