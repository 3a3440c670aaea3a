#include "sync/retired_watchers.h"

#include "sync/watcher.h"

namespace kivo {

void RetiredWatchers::retire(std::unique_ptr<Watcher> watcher) {
    if (!watcher) return;
    watcher->requestStop();
    // The thread holds the only reference: the watcher is joined and destroyed there, never here.
    threads_.start([ending = std::shared_ptr<Watcher>(std::move(watcher))](const std::atomic<bool>&) mutable {
        ending.reset();
    });
}

}  // namespace kivo
