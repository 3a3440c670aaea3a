// The main window's mailboxes: the sidebar records rebuilt from the store, the lanes that run each
// mailbox's mail work, and the questions the painting, the list and the actions ask about a mailbox.

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "app/app.h"
#include "core/error.h"
#include "platform/ui_thread.h"
#include "store/store.h"
#include "sync/account_lanes.h"
#include "ui/parse_color.h"
#include "ui/wide_text.h"

namespace kivo {

namespace {

// "Inbox", "Sent", ... for the folders that hold a role; empty for any other role.
const char16_t* roleLabel(const std::string& role) {
    static const std::map<std::string, const char16_t*> labels = {{"inbox", u"Inbox"},
                                                                  {"sent", u"Sent"},
                                                                  {"spam", u"Spam"},
                                                                  {"drafts", u"Drafts"},
                                                                  {"trash", u"Trash"}};
    auto it = labels.find(role);
    return it == labels.end() ? nullptr : it->second;
}

}  // namespace

void App::loadAccounts() {
    // What the list keeps of a mailbox read again: whether its folders were opened out, and what its
    // watcher last said of the connection (a watcher that goes on says it only when it changes).
    struct Kept {
        bool moreFolders = false;
        std::string status, statusError;
    };
    std::map<int64_t, Kept> kept;
    for (const AccountEntry& e : accounts) kept[e.account.id] = {e.moreFolders, e.status, e.statusError};
    accounts.clear();
    switchedOff.clear();
    const std::string collapsedIds = ',' + db.getSetting("ui_collapsed", "") + ',';
    for (Account& a : db.accounts()) {
        if (!a.active) {
            switchedOff.emplace_back(a.id, a.label.empty() ? a.email : a.label);
            continue;
        }
        AccountEntry e;
        e.setFolders(db.folders(a.id), db.folderRoles(a));
        e.collapsed = collapsedIds.find(',' + std::to_string(a.id) + ',') != std::string::npos;
        auto before = kept.find(a.id);
        e.moreFolders = before != kept.end()
                            ? before->second.moreFolders
                            : collapsedIds.find(',' + std::string(kMoreFoldersOpen) + std::to_string(a.id) +
                                                ",") != std::string::npos;
        if (before != kept.end() && watchers.count(a.id)) {
            e.status = before->second.status;
            e.statusError = before->second.statusError;
        }
        e.account = std::move(a);
        const int64_t id = e.account.id;
        accounts.push_back(std::move(e));
        loadCounts(id);
        if (!lanes.count(id)) lanes[id] = makeLanes(accounts.back().account);
    }
    // Watchers of mailboxes no longer shown end on their own threads.
    std::vector<int64_t> gone;
    for (const auto& [id, watcher] : watchers)
        if (!findAccount(id)) gone.push_back(id);
    for (int64_t id : gone) retireWatcher(id);
    std::vector<int64_t> unused;
    for (const auto& [id, lane] : lanes)
        if (!findAccount(id)) unused.push_back(id);
    for (int64_t id : unused) retireLanes(id);
    updateUnreadBadge();
    // A mailbox whose folders were never listed asks its server for them; nothing is said when it can't.
    const WindowHandle w = hwnd;
    for (const AccountEntry& e : accounts) {
        if (!e.folders.empty()) continue;
        const int64_t id = e.account.id;
        laneFor(id).post(
            [this, w, id](Session& s) {
                s.refreshFolders();
                postToUi(w, [this, id] {
                    AccountEntry* entry = findAccount(id);
                    if (!entry) return;
                    entry->setFolders(db.folders(id), db.folderRoles(entry->account));
                    loadCounts(id);
                    invalidate();
                });
            },
            {});
    }
}

std::unique_ptr<AccountLanes> App::makeLanes(const Account& account) {
    // Changes refused by the server while they waited offline are the user's to know about.
    const WindowHandle w = hwnd;
    return std::make_unique<AccountLanes>(db, account, [this, w](const std::string& text) {
        postToUi(w, [this, text] { toast(toWide(text), true); });
    });
}

AccountLanes& App::laneFor(int64_t accountId) {
    auto it = lanes.find(accountId);
    if (it != lanes.end()) return *it->second;
    std::optional<Account> stored = db.account(accountId);
    if (!stored) throw Error("Mailbox not found");
    return *(lanes[accountId] = makeLanes(*stored));
}

void App::retireLanes(int64_t accountId) {
    auto it = lanes.find(accountId);
    if (it == lanes.end()) return;
    std::unique_ptr<AccountLanes> ending = std::move(it->second);
    lanes.erase(it);
    retired.retire(std::move(ending));
}

void App::retireAllLanes() {
    for (auto& [id, lane] : lanes) retired.retire(std::move(lane));
    lanes.clear();
}

AccountEntry* App::findAccount(int64_t accountId) {
    for (AccountEntry& e : accounts)
        if (e.account.id == accountId) return &e;
    return nullptr;
}

const AccountEntry* App::findAccount(int64_t accountId) const {
    return const_cast<App*>(this)->findAccount(accountId);
}

Color App::accountColor(int64_t accountId) const {
    const AccountEntry* e = findAccount(accountId);
    return e ? parseColor(e->account.color) : theme()[Role::accent];
}

std::string App::folderRole(int64_t accountId, const std::string& folder) const {
    const AccountEntry* e = findAccount(accountId);
    if (!e) return "";
    // In key order, so a folder holding two roles answers the one that sorts first.
    for (const auto& [role, name] : e->roles)
        if (name == folder) return role;
    return "";
}

std::u16string App::folderLabel(int64_t accountId, const std::string& folder) const {
    if (const char16_t* label = roleLabel(folderRole(accountId, folder))) return label;
    if (const AccountEntry* e = findAccount(accountId)) {
        for (const Folder& f : e->folders) {
            if (f.name != folder) continue;
            std::string_view shown = f.display;
            size_t last = f.delim.empty() ? std::string_view::npos : shown.rfind(f.delim);
            if (last != std::string_view::npos) shown.remove_prefix(last + f.delim.size());
            return toWide(shown);
        }
    }
    return toWide(folder);
}

void App::loadCounts(int64_t accountId) {
    AccountEntry* e = findAccount(accountId);
    if (!e || e->folders.empty()) return;
    for (const Folder& f : e->folders) {
        FolderState state = db.folderState(accountId, f.name);
        e->counts[f.name] = {static_cast<int64_t>(state.messages), static_cast<int64_t>(state.unseen)};
    }
    // Not left to the next paint: a window hidden in the tray paints nothing.
    updateUnreadBadge();
}

void App::addUnread(int64_t accountId, const std::string& folder, int64_t delta) {
    AccountEntry* e = findAccount(accountId);
    if (!e || delta == 0) return;
    int64_t& unseen = e->counts[folder].unseen;
    unseen = std::max<int64_t>(unseen + delta, 0);
    updateUnreadBadge();
    // The stored count follows, so that counts read again from the store before the server's next
    // answer keep the change.
    FolderState state = db.folderState(accountId, folder);
    const int64_t stored = std::max<int64_t>(static_cast<int64_t>(state.unseen) + delta, 0);
    if (static_cast<uint64_t>(stored) == state.unseen) return;
    state.unseen = static_cast<uint64_t>(stored);
    db.saveFolderState(accountId, folder, state);
}

void App::folderChanged(int64_t accountId, const std::string& folder) {
    loadCounts(accountId);
    if (accountId == curAccount && folder == curFolder) syncCurrent(false);
    invalidate();
}

}  // namespace kivo
