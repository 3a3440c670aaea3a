// Opening a message: in the reading pane from the list (its row at once, its body from the body cache on
// the mailbox's opening lane, or downloaded on the main lane when the cache lacks it), or in a window of
// its own; showing an opened message as read everywhere; and the readers of the main window and of its
// message windows.

#include <algorithm>
#include <exception>
#include <memory>

#include "app/app.h"
#include "app/msg_window.h"
#include "app/with_message.h"
#include "platform/ui_thread.h"
#include "store/store.h"
#include "sync/account_lanes.h"

namespace kivo {

void App::openMessage(uint64_t uid) {
    curUid = uid;
    // Without the reading pane the message takes the list's place.
    if (!paneOn()) listShown = false;
    MsgHead head;
    bool unread = false;
    auto row = std::find_if(rows.begin(), rows.end(), [&](const MsgHead& h) { return h.uid == uid; });
    if (row != rows.end()) {
        head = *row;
        unread = !row->seen;
    }
    ReaderState& r = paneReader;
    r.clear();
    r.accountId = curAccount;
    r.folder = curFolder;
    r.uid = uid;
    r.head = std::move(head);
    r.loading = true;
    invalidate();
    // Every job still waiting for an earlier message stops unrun from now on.
    openUid.exchange(uid);

    const int64_t account = curAccount;
    const std::string folder = curFolder;
    AccountLanes* lanes = nullptr;
    try {
        lanes = &laneFor(account);
    } catch (const std::exception& e) {
        // The mailbox has gone: the pane says so rather than waiting for ever.
        r.loading = false;
        r.error = e.what();
        return;
    }
    const AccountEntry* entry = findAccount(account);
    const bool server = entry && entry->account.kind == "server";
    const WindowHandle w = hwnd;
    auto onError = [this, w, account, folder, uid](const std::string& error) {
        postToUi(w, [this, account, folder, uid, error] {
            if (account != curAccount || folder != curFolder || uid != curUid || uid != paneReader.uid)
                return;
            paneReader.loading = false;
            // A job dropped because its lane stopped did not fail: the pane is left empty.
            if (error != kCancelledText) paneReader.error = error;
            invalidate();
        });
    };
    auto deliver = [this, w, account, folder, uid, unread](Message message) {
        auto shared = std::make_shared<Message>(std::move(message));
        postToUi(w, [this, account, folder, uid, unread, shared] {
            if (account != curAccount || folder != curFolder || uid != curUid || uid != paneReader.uid)
                return;
            paneReader.message = std::make_unique<Message>(std::move(*shared));
            paneReader.loading = false;
            buildHtml(paneReader, optRemote);
            if (unread) seenLocally(account, folder, uid);
            invalidate();
        });
    };
    // The opening lane runs only this job; it reads nothing of the window but openUid, and the lane
    // record (which joins this lane before its main lane) outlives it.
    lanes->postOpen(
        [this, lanes, server, folder, uid, unread, onError, deliver](Session& s) {
            if (openUid.load() != uid) return;
            if (std::optional<Message> cached = s.cachedMessage(folder, uid)) {
                deliver(std::move(*cached));
                if (!unread) return;
                if (server) {
                    try {
                        s.setFlag(folder, {uid}, "\\Seen", true);
                    } catch (const std::exception&) {
                        // Shown read here all the same; the next synchronisation brings the server's flags.
                    }
                } else {
                    lanes->post([folder, uid](Session& main) { main.setFlag(folder, {uid}, "\\Seen", true); },
                                {});
                }
                return;
            }
            if (!server) {
                // The download needs the mailbox's own connection: the main lane's.
                lanes->post([folder, uid, unread,
                             deliver](Session& main) { deliver(main.loadMessage(folder, uid, unread)); },
                            onError);
                return;
            }
            deliver(s.loadMessage(folder, uid, false));
            if (!unread) return;
            try {
                s.setFlag(folder, {uid}, "\\Seen", true);
            } catch (const std::exception&) {
            }
        },
        onError);
}

void App::seenLocally(int64_t accountId, const std::string& folder, uint64_t uid) {
    bool unread = false;
    bool found = false;
    MsgHead head;
    if (accountId == curAccount && folder == curFolder) {
        for (MsgHead& row : rows) {
            if (row.uid != uid) continue;
            if (!unread && !row.seen) unread = true;
            row.seen = true;
            head = row;
            found = true;
        }
    }
    forEachReader([&](ReaderState& r, Surface& window) {
        if (r.accountId != accountId || r.folder != folder || r.uid != uid) return;
        if (!found && r.head.uid == uid) {
            if (!r.head.seen) unread = true;
            head = r.head;
            found = true;
        }
        r.head.seen = true;
        window.invalidate();
    });
    if (found) db.setFlags(accountId, folder, uid, true, head.flagged, head.answered, head.draft);
    if (unread) {
        addUnread(accountId, folder, -1);
        invalidate();
    }
}

void App::forEachReader(const std::function<void(ReaderState&, Surface&)>& visit) {
    visit(paneReader, *this);
    for (ChildWindow& child : windows)
        if (auto* w = dynamic_cast<MsgWindow*>(child.window.get())) visit(w->readerState, *w);
}

const MsgHead* App::readerHead() const {
    return curUid != 0 && paneReader.uid == curUid ? &paneReader.head : nullptr;
}

void App::clearReader() {
    paneReader.clear();
    paneReader.uid = 0;
    paneReader.head = {};
}

void App::readerClickInPane(const HotRect& hot) {
    readerClick(hot, paneReader);
}

void App::openSelected() {
    if (curUid == 0 || curAccount == 0) return;
    if (folderRole(curAccount, curFolder) == "drafts") {
        const int64_t account = curAccount;
        const std::string folder = curFolder;
        const bool paneHolds = paneReader.accountId == account && paneReader.folder == folder;
        withMessage(*this, account, folder, curUid, paneHolds ? paneReader.message.get() : nullptr,
                    [this, account, folder](const Message& m) { editDraft(m, account, folder); });
        return;
    }
    openInWindow(curAccount, curFolder, curUid);
}

void App::openInWindow(int64_t accountId, const std::string& folder, uint64_t uid) {
    for (ChildWindow& child : windows) {
        auto* w = dynamic_cast<MsgWindow*>(child.window.get());
        if (!w) continue;
        const ReaderState& r = w->readerState;
        if (r.accountId == accountId && r.folder == folder && r.uid == uid) {
            w->bringToFront();
            return;
        }
    }
    MsgHead head;
    head.uid = uid;
    if (accountId == curAccount && folder == curFolder)
        for (const MsgHead& row : rows)
            if (row.uid == uid) head = row;
    std::unique_ptr<Message> message;
    if (paneReader.message && paneReader.accountId == accountId && paneReader.folder == folder &&
        paneReader.uid == uid) {
        message = std::make_unique<Message>(*paneReader.message);
        head = paneReader.head;
    }
    auto window = std::make_unique<MsgWindow>(*this, *this, accountId, folder, uid, std::move(head),
                                              std::move(message));
    const int n = windowCount++;
    if (!window->open(n)) return;
    ChildWindow child;
    child.window = std::move(window);
    child.kind = ChildKind::message;
    windows.push_back(std::move(child));
}

}  // namespace kivo
