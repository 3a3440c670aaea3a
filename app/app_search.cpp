// The search box: its keys, and searching the whole folder on the server. Typing narrows the cached rows
// (App::reloadList); Enter asks the server; Esc goes back to the folder.

#include <memory>

#include "app/app.h"
#include "core/text.h"
#include "platform/keys.h"
#include "platform/ui_thread.h"
#include "sync/account_lanes.h"
#include "ui/wide_text.h"

namespace kivo {

void App::serverSearch() {
    const std::string query = trim(toUtf8(searchField.text));
    if (query.empty() || curAccount == 0 || serverSearching) return;
    const int64_t id = curAccount;
    const std::string folder = curFolder;
    AccountLanes& lane = laneFor(id);  // raises for a mailbox that has gone, before anything changes
    serverSearching = true;
    serverQuery = toWide(query);
    const uint64_t generation = ++searchGeneration;
    invalidate();
    const WindowHandle w = hwnd;
    lane.post(
        [this, w, id, folder, query, generation](Session& s) {
            auto total = std::make_shared<uint64_t>(0);
            auto found =
                std::make_shared<std::vector<MsgHead>>(s.searchPage(folder, query, kSearchRows, total.get()));
            postToUi(w, [this, id, folder, generation, total, found] {
                // Dropped once the user has left this search (Esc, another folder, another search).
                if (id != curAccount || folder != curFolder || !serverSearching ||
                    generation != searchGeneration)
                    return;
                serverResults = true;
                serverSearching = false;
                serverTotal = static_cast<int64_t>(*total);
                rows = std::move(*found);
                tickedUids.clear();
                listScroll = 0;
                invalidate();
            });
        },
        [this, w, id, folder, generation](const std::string& error) {
            postToUi(w, [this, id, folder, generation, error] {
                // A search given up with Esc still says that it failed; a newer one keeps running.
                if (id != curAccount || folder != curFolder) return;
                if (generation == searchGeneration) serverSearching = false;
                if (error != kCancelledText) toast(u"Server search failed: " + toWide(error), true);
                invalidate();
            });
        });
}

void App::clearSearch() {
    serverResults = serverSearching = false;
    ++searchGeneration;
    searchField.setText({});
    listFilter.clear();
    listScroll = 0;
    reloadList();
}

void App::searchFieldKey(int key) {
    if (key == kKeyEnter) {
        serverSearch();
        focusField(nullptr);
    } else if (key == kKeyEscape) {
        clearSearch();
        focusField(nullptr);
    } else if (key == kKeyDown) {
        focusField(nullptr);
        // The list's selection moves down one row here.
    }
}

}  // namespace kivo
