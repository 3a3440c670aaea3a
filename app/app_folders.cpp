// The folder on show: choosing it, its list read from the store and narrowed by the search box, and its
// synchronisation on the mailbox's main lane.

#include <algorithm>
#include <memory>

#include "app/app.h"
#include "app/layout_settings.h"
#include "app/list_filter.h"
#include "platform/ui_thread.h"
#include "store/store.h"
#include "sync/account_lanes.h"
#include "ui/wide_text.h"

namespace kivo {

namespace {

// Bodies of the newest messages are fetched after each synchronisation, so they open at once.
constexpr int kBodiesAhead = 15;

}  // namespace

void App::selectFolder(int64_t accountId, const std::string& folder, bool clicked) {
    if (clicked && curAccount != 0 && accountId == curAccount && folder == curFolder) {
        // Chosen again: a check for mail. The list is read again when the synchronisation answers.
        listShown = true;
        searchField.setText({});
        listFilter.clear();
        listScroll = 0;
        serverResults = serverSearching = false;
        ++searchGeneration;
        syncCurrent(true);
        if (folder == "INBOX" || folderRole(accountId, folder) == "inbox") wakeWatcher(accountId);
        return;
    }
    if (curAccount != 0) listWidths[folderKey(curAccount, curFolder)] = listWidth;
    curAccount = accountId;
    curFolder = folder;
    const std::string key = folderKey(curAccount, curFolder);
    if (auto width = listWidths.find(key); width != listWidths.end()) listWidth = width->second;
    db.setSetting("ui_cur", key);
    curUid = 0;
    tickedUids.clear();
    clearReader();
    listShown = true;
    serverResults = serverSearching = false;
    ++searchGeneration;
    listScroll = 0;
    listFilter.clear();
    searchField.setText({});
    reloadList();
    syncCurrent(rows.empty());
    invalidate();
}

void App::clearSelection() {
    curAccount = 0;
    curFolder.clear();
    rows.clear();
    tickedUids.clear();
    curUid = 0;
    clearReader();
}

void App::reloadList() {
    // Behind the PIN screen the list stays empty, whatever a late result asks.
    if (curAccount == 0 || locked) {
        rows.clear();
        return;
    }
    // Server results stay until the search is left, whatever the watchers report meanwhile.
    if (!serverResults) {
        rows = db.heads(curAccount, curFolder, kListRows, 0);
        FolderState state = db.folderState(curAccount, curFolder);
        folderTotal = static_cast<int64_t>(state.messages != 0 ? state.messages : state.exists);
        if (!listFilter.empty()) {
            ListFilter filter(toUtf8(listFilter));
            std::erase_if(rows, [&](const MsgHead& row) { return !filter.matches(row); });
        }
        // Rows being deleted or moved stay off, whatever a synchronisation stored meanwhile.
        if (auto leaving = leavingUids.find(folderKey(curAccount, curFolder)); leaving != leavingUids.end())
            std::erase_if(rows, [&](const MsgHead& row) {
                return std::find(leaving->second.begin(), leaving->second.end(), row.uid) !=
                       leaving->second.end();
            });
        std::set<uint64_t> listed;
        for (const MsgHead& row : rows) listed.insert(row.uid);
        std::erase_if(tickedUids, [&](uint64_t uid) { return !listed.count(uid); });
    }
    invalidate();
}

void App::syncCurrent(bool manual) {
    // Nothing is fetched behind the PIN screen: a result arriving after locking starts no lane.
    if (curAccount == 0 || locked) return;
    const int64_t id = curAccount;
    const std::string folder = curFolder;
    AccountLanes& lane = laneFor(id);  // raises for a mailbox that has gone, before anything changes
    if (manual) syncing = true;
    syncError.clear();
    invalidate();
    const WindowHandle w = hwnd;
    lane.post(
        [this, w, id, folder](Session& s) {
            s.syncFolder(folder, kListRows, false);
            postToUi(w, [this, id, folder] {
                loadCounts(id);
                if (id == curAccount && folder == curFolder) {
                    syncing = false;
                    reloadList();
                }
                invalidate();
            });
            std::vector<uint64_t> newest;
            for (const MsgHead& h : s.store.heads(id, folder, kBodiesAhead, 0)) newest.push_back(h.uid);
            s.downloadBodies(folder, newest);
        },
        [this, w, id, folder](const std::string& error) {
            postToUi(w, [this, id, folder, error] {
                if (id != curAccount || folder != curFolder) return;
                syncing = false;
                // A job dropped because its lane stopped did not fail.
                if (error != kCancelledText) syncError = error;
                invalidate();
            });
        });
}

void App::showFrom(const std::string& address) {
    showMain();
    serverResults = false;
    searchField.setText(toWide(address));
    listFilter = searchField.text;
    listShown = true;
    listScroll = 0;
    reloadList();
    if (rows.empty())
        toast(u"No messages from " + toWide(address) + u" in " + folderLabel(curAccount, curFolder) +
                  u" (cached)",
              false);
}

}  // namespace kivo
