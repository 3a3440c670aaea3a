// The mail actions of the main window: flags, deleting, moving and spam. Each runs in two halves: the list,
// the store, the readers, the sidebar counts and a toast change at once on the UI thread; then one job on
// the mailbox's main lane makes the same change on the server. A job the server refuses shows its error as
// a warning and synchronises the folder on show again, which brings back the server's truth; a flag change
// it did not take is taken back at once, since that synchronisation fails too while the server is away.

#include <algorithm>
#include <exception>
#include <set>

#include "app/app.h"
#include "core/error.h"
#include "platform/message_box.h"
#include "platform/ui_thread.h"
#include "store/store.h"
#include "sync/account_lanes.h"
#include "ui/wide_text.h"

namespace kivo {

namespace {

bool contains(const std::vector<uint64_t>& uids, uint64_t uid) {
    return std::find(uids.begin(), uids.end(), uid) != uids.end();
}

// Sets or clears one of the three flags the actions change on a head.
void applyFlag(MsgHead& head, const std::string& flag, bool on) {
    if (flag == "\\Seen") head.seen = on;
    if (flag == "\\Flagged") head.flagged = on;
    if (flag == "\\Answered") head.answered = on;
}

std::u16string count(size_t n) {
    return toWide(std::to_string(n));
}

}  // namespace

std::vector<uint64_t> App::selectedUids() const {
    if (!tickedUids.empty()) return {tickedUids.begin(), tickedUids.end()};
    if (curUid != 0) return {curUid};
    return {};
}

void App::postAction(int64_t accountId, std::function<void(Session&)> job, bool reloadCounts,
                     std::function<void(bool done)> settled) {
    const WindowHandle w = hwnd;
    AccountLanes* lane = nullptr;
    try {
        lane = &laneFor(accountId);
    } catch (const std::exception& e) {
        if (settled) settled(false);
        toast(toWide(e.what()), true);
        return;
    }
    std::function<void(Session&)> work = std::move(job);
    lane->post(
        [this, w, accountId, work, reloadCounts, settled](Session& s) {
            work(s);
            if (!reloadCounts && !settled) return;
            postToUi(w, [this, accountId, reloadCounts, settled] {
                if (settled) settled(true);
                if (reloadCounts) loadCounts(accountId);
                invalidate();
            });
        },
        [this, w, settled](const std::string& error) {
            // A job dropped because its lane stopped (the window closing, the mailbox removed) did not fail.
            const bool cancelled = error == kCancelledText;
            if (cancelled && !settled) return;
            postToUi(w, [this, error, cancelled, settled] {
                if (settled) settled(false);
                if (cancelled) return;
                toast(toWide(error), true);
                try {
                    syncCurrent(false);
                } catch (const std::exception& e) {
                    toast(toWide(e.what()), true);
                }
            });
        });
}

void App::postRemoval(int64_t accountId, const std::string& folder, const std::vector<uint64_t>& uids,
                      std::function<void(Session&)> job) {
    const std::string key = folderKey(accountId, folder);
    std::vector<uint64_t>& leaving = leavingUids[key];
    leaving.insert(leaving.end(), uids.begin(), uids.end());
    postAction(accountId, std::move(job), true, [this, accountId, folder, uids, key](bool done) {
        if (done) db.deleteGoneHeads(accountId, folder, uids);
        if (auto it = leavingUids.find(key); it != leavingUids.end()) {
            for (uint64_t uid : uids)
                if (auto at = std::find(it->second.begin(), it->second.end(), uid); at != it->second.end())
                    it->second.erase(at);
            if (it->second.empty()) leavingUids.erase(it);
        }
        if (done && accountId == curAccount && folder == curFolder) reloadList();
    });
}

std::vector<uint64_t> App::flagLocally(int64_t accountId, const std::string& folder,
                                       const std::vector<uint64_t>& uids, const std::string& flag, bool on,
                                       std::set<uint64_t>& reached) {
    const bool shown = accountId == curAccount && folder == curFolder && curAccount != 0;
    const bool seenFlag = flag == "\\Seen";
    std::vector<uint64_t> changed;
    int64_t unreadDelta = 0;
    // Each uid is counted and written to the store once, whether the list, a reader or both show it.
    auto note = [&](MsgHead& head) {
        const bool was = seenFlag ? head.seen : flag == "\\Flagged" ? head.flagged : head.answered;
        const bool first = !reached.count(head.uid);
        if (was != on && first) {
            changed.push_back(head.uid);
            if (seenFlag) unreadDelta += on ? -1 : 1;
        }
        applyFlag(head, flag, on);
        if (reached.insert(head.uid).second)
            db.setFlags(accountId, folder, head.uid, head.seen, head.flagged, head.answered, head.draft);
    };
    if (shown)
        for (MsgHead& row : rows)
            if (contains(uids, row.uid)) note(row);
    forEachReader([&](ReaderState& r, Surface& window) {
        if (r.accountId != accountId || r.folder != folder || !contains(uids, r.uid)) return;
        MsgHead& head = r.head;
        head.uid = r.uid;
        note(head);
        window.invalidate();
    });
    if (shown)
        forEachReader([&](ReaderState& r, Surface& window) {
            if (r.accountId != accountId || r.folder != folder) return;
            for (const MsgHead& row : rows)
                if (row.uid == r.uid) {
                    r.head = row;
                    window.invalidate();
                }
        });
    addUnread(accountId, folder, unreadDelta);
    return changed;
}

void App::doFlag(int64_t accountId, const std::string& folder, const std::vector<uint64_t>& uids,
                 const std::string& flag, bool on) {
    if (uids.empty()) return;
    const bool seenFlag = flag == "\\Seen";
    std::set<uint64_t> reached;
    const std::vector<uint64_t> changed = flagLocally(accountId, folder, uids, flag, on, reached);
    invalidate();
    postAction(
        accountId,
        [folder, uids, flag, on, seenFlag](Session& s) {
            s.setFlag(folder, uids, flag, on);
            // A synchronisation that ran ahead of this job stored the count from before the change: the
            // server's count after it replaces that one.
            if (seenFlag && s.account.kind != "server") s.storeFolderCounts(folder);
        },
        seenFlag,
        [this, accountId, folder, changed, flag, on](bool done) {
            if (!done) unflag(accountId, folder, changed, flag, !on);
        });
}

void App::unflag(int64_t accountId, const std::string& folder, const std::vector<uint64_t>& uids,
                 const std::string& flag, bool was) {
    if (uids.empty()) return;
    // The views that show these messages now, and the store behind them.
    std::set<uint64_t> reached;
    flagLocally(accountId, folder, uids, flag, was, reached);
    // Rows no view shows any more are put back in the store alone.
    int64_t unreadDelta = 0;
    for (StoredFlags f : db.storedFlags(accountId, folder)) {
        if (reached.count(f.uid) || !contains(uids, f.uid)) continue;
        bool& value = flag == "\\Seen" ? f.seen : flag == "\\Flagged" ? f.flagged : f.answered;
        if (value == was) continue;
        value = was;
        if (flag == "\\Seen") unreadDelta += was ? -1 : 1;
        db.setFlags(accountId, folder, f.uid, f.seen, f.flagged, f.answered, f.draft);
    }
    addUnread(accountId, folder, unreadDelta);
    invalidate();
}

void App::closeMessageWindows(int64_t accountId, const std::string& folder,
                              const std::vector<uint64_t>& uids) {
    forEachReader([&](ReaderState& r, Surface& window) {
        // The reading pane is the main window's own.
        if (&window == this) return;
        if (r.accountId == accountId && r.folder == folder && contains(uids, r.uid)) window.requestClose();
    });
}

// Takes the rows of `uids` off the list on show and out of the ticks; true when the current message was
// one of them. `next` (when given) receives the message to show in its place: the first row after it
// that stays, else the nearest one before it, else 0.
bool App::dropRows(const std::vector<uint64_t>& uids, uint64_t* next) {
    const bool current = curUid != 0 && contains(uids, curUid);
    if (current && next) {
        *next = 0;
        auto at = std::find_if(rows.begin(), rows.end(), [&](const MsgHead& h) { return h.uid == curUid; });
        if (at != rows.end()) {
            auto after =
                std::find_if(at + 1, rows.end(), [&](const MsgHead& h) { return !contains(uids, h.uid); });
            if (after != rows.end()) {
                *next = after->uid;
            } else {
                for (auto before = at; before != rows.begin();) {
                    --before;
                    if (!contains(uids, before->uid)) {
                        *next = before->uid;
                        break;
                    }
                }
            }
        }
    }
    std::erase_if(rows, [&](const MsgHead& h) { return contains(uids, h.uid); });
    for (uint64_t uid : uids) tickedUids.erase(uid);
    return current;
}

void App::doDelete(int64_t accountId, const std::string& folder, const std::vector<uint64_t>& uids) {
    if (uids.empty()) return;
    const bool inTrash = folderRole(accountId, folder) == "trash";
    // In the trash a message goes for good: only when the user says so, and Cancel is what Enter presses.
    if (inTrash) {
        MessageBoxRequest ask;
        ask.owner = hwnd;
        ask.caption = "Kivo";
        ask.text = uids.size() == 1 ? "Delete this message for good?\n\nIt can't be brought back."
                                    : "Delete " + std::to_string(uids.size()) +
                                          " messages for good?\n\nThey can't be brought back.";
        ask.icon = BoxIcon::warning;
        ask.buttons = BoxButtons::okCancel;
        ask.defaultAnswer = BoxAnswer::cancel;
        if (messageBox(ask) != BoxAnswer::ok) return;
    }
    const bool shown = accountId == curAccount && folder == curFolder && curAccount != 0;
    uint64_t next = 0;
    const bool current = shown && dropRows(uids, &next);
    db.deleteHeads(accountId, folder, uids);
    closeMessageWindows(accountId, folder, uids);
    if (current) {
        curUid = 0;
        clearReader();
        if (next != 0 && paneOn())
            openMessage(next);
        else
            listShown = true;
    } else if (paneReader.accountId == accountId && paneReader.folder == folder &&
               contains(uids, paneReader.uid)) {
        clearReader();
    }
    if (uids.size() == 1)
        toast(inTrash ? u"Deleted permanently" : u"Moved to Trash", false);
    else
        toast(count(uids.size()) + (inTrash ? u" messages deleted" : u" messages moved to Trash"), false);
    invalidate();
    postRemoval(accountId, folder, uids,
                [folder, uids, inTrash](Session& s) { s.trashMessages(folder, uids, inTrash); });
}

void App::doMove(int64_t accountId, const std::string& folder, const std::vector<uint64_t>& uids,
                 const std::string& target) {
    if (uids.empty() || target == folder) return;
    const bool shown = accountId == curAccount && folder == curFolder && curAccount != 0;
    if (shown && dropRows(uids, nullptr)) {
        curUid = 0;
        clearReader();
        listShown = true;
    }
    db.deleteHeads(accountId, folder, uids);
    closeMessageWindows(accountId, folder, uids);
    const std::u16string what = uids.size() == 1 ? u"Message" : count(uids.size()) + u" messages";
    toast(what + u" moved to " + folderLabel(accountId, target), false);
    invalidate();
    postRemoval(accountId, folder, uids,
                [folder, uids, target](Session& s) { s.moveMessages(folder, uids, target); });
}

std::vector<MenuItem> App::moveItems(int64_t accountId, const std::string& folder,
                                     const std::vector<uint64_t>& uids) {
    std::vector<MenuItem> items;
    MenuItem title;
    title.label = u"Move to";
    title.section = true;
    items.push_back(std::move(title));
    const AccountEntry* e = findAccount(accountId);
    if (!e) return items;
    auto add = [&](const std::u16string& label, const char* icon, const std::string& target) {
        MenuItem item;
        item.label = label;
        item.icon = icon;
        item.action = [this, accountId, folder, uids, target] { doMove(accountId, folder, uids, target); };
        items.push_back(std::move(item));
    };
    std::set<std::string> withRole;
    for (const auto& [role, name] : e->roles) withRole.insert(name);
    static const std::pair<const char*, const char*> roles[] = {
        {"inbox", "inbox"}, {"sent", "send"}, {"spam", "spam"}, {"trash", "trash"}};
    for (const auto& [role, icon] : roles) {
        auto it = e->roles.find(role);
        if (it == e->roles.end() || it->second.empty() || it->second == folder) continue;
        add(folderLabel(accountId, it->second), icon, it->second);
    }
    for (const Folder& f : e->folders) {
        if (withRole.count(f.name) || f.name == folder || f.noSelect() || f.hasFlag("\\All")) continue;
        add(toWide(f.display), "folder", f.name);
    }
    return items;
}

void App::toggleSpam(int64_t accountId, const std::string& folder, const std::vector<uint64_t>& uids) {
    const AccountEntry* e = findAccount(accountId);
    if (!e) return;
    const bool fromSpam = folderRole(accountId, folder) == "spam";
    auto it = e->roles.find(fromSpam ? "inbox" : "spam");
    std::string target = it == e->roles.end() ? "" : it->second;
    // Every IMAP mailbox has its inbox, whether or not the server gave it a role.
    if (fromSpam && target.empty()) target = "INBOX";
    if (target.empty()) {
        toast(u"This mailbox has no Spam folder", true);
        return;
    }
    doMove(accountId, folder, uids, target);
}

}  // namespace kivo
