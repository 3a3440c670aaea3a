// Recipient suggestions for compose windows: the cache of every address of the address book and of the
// stored headers is built on a worker thread, never on the UI thread, and kept for two minutes; each
// keystroke only ranks the kept cache. A build that finishes after a newer one was asked for is dropped.

#include <memory>

#include "app/app.h"
#include "app/suggestions/suggestion_cache.h"
#include "core/search_fold.h"
#include "core/steady_ms.h"
#include "core/text.h"
#include "platform/ui_thread.h"
#include "store/store.h"

namespace kivo {

namespace {

// How long a built cache answers before the next request builds it again.
constexpr uint64_t kSuggestionCacheMs = 120000;

}  // namespace

std::vector<std::string> App::ownAddresses() const {
    std::vector<std::string> own;
    for (const AccountEntry& e : accounts) own.push_back(e.account.email);
    return own;
}

void App::refreshSuggestions() {
    if (suggestionBuilding) return;
    suggestionBuilding = true;
    const uint64_t generation = ++suggestionGeneration;
    SuggestionSources sources;
    sources.ownAddresses = ownAddresses();
    for (const AccountEntry& e : accounts) {
        auto sent = e.roles.find("sent");
        if (sent != e.roles.end() && !sent->second.empty()) sources.sentFolders[e.account.id] = sent->second;
    }
    const WindowHandle w = hwnd;
    Store* store = &db;
    suggestionWorkers.start([this, w, store, sources, generation](const std::atomic<bool>& alive) {
        std::optional<SuggestionCache> built;
        try {
            built = buildSuggestionCache(*store, sources, alive);
        } catch (const std::exception&) {
            // Nothing to suggest from this time; the next request tries again.
        }
        auto cache = built ? std::make_shared<const SuggestionCache>(std::move(*built)) : nullptr;
        postToUi(w, [this, cache, generation] {
            if (generation != suggestionGeneration) return;
            suggestionBuilding = false;
            if (!cache) return;
            suggestionCache = cache;
            suggestionCacheTime = steadyMs();
        });
    });
}

std::vector<Suggestion> App::suggestRecipients(const std::string& query, size_t limit) {
    if (searchFold(trimView(query)).empty()) return {};
    const bool stale =
        !suggestionCache || suggestionCacheTime == 0 || steadyMs() - suggestionCacheTime > kSuggestionCacheMs;
    if (stale) refreshSuggestions();
    // Until the first build has finished there is nothing to offer; a stale cache answers meanwhile.
    if (!suggestionCache) return {};
    return suggestionCache->match(query, limit);
}

void App::rebuildSuggestions() {
    suggestionCacheTime = 0;
    // A build running now may have read the book before the change.
    suggestionBuilding = false;
    refreshSuggestions();
}

void App::contactsChanged() {
    rebuildSuggestions();
    // A change made on this PC goes to the Kivo server at once.
    kickBookSync();
}

}  // namespace kivo
