#include "sync/retired_watchers.h"

#include <atomic>

#include "sync/watcher.h"

namespace kivo {

RetiredWatchers::~RetiredWatchers() {
    joinAll();
}

void RetiredWatchers::retire(std::unique_ptr<Watcher> watcher) {
    if (!watcher) return;
    watcher->requestStop();
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([watcher = std::move(watcher), done]() mutable noexcept {
        watcher.reset();  // joins the watcher's thread; its destructor throws nothing
        done->store(true);
    });
    std::lock_guard lock(mutex_);
    reap();
    endings_.push_back({std::move(thread), std::move(done)});
}

void RetiredWatchers::joinAll() {
    for (;;) {
        std::vector<Ending> all;
        {
            std::lock_guard lock(mutex_);
            all.swap(endings_);
        }
        if (all.empty()) return;
        for (Ending& ending : all) ending.thread.join();
    }
}

size_t RetiredWatchers::running() const {
    std::lock_guard lock(mutex_);
    size_t count = 0;
    for (const Ending& ending : endings_) count += ending.done->load() ? 0 : 1;
    return count;
}

void RetiredWatchers::reap() {
    std::erase_if(endings_, [](Ending& ending) {
        if (!ending.done->load()) return false;
        ending.thread.join();
        return true;
    });
}

}  // namespace kivo
