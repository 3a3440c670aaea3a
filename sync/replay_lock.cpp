#include "sync/replay_lock.h"

#include <map>
#include <utility>

namespace kivo {

std::shared_ptr<std::mutex> replayLock(const Store& store, int64_t accountId) {
    static std::mutex registryMutex;
    static std::map<std::pair<const Store*, int64_t>, std::weak_ptr<std::mutex>> registry;
    std::lock_guard lock(registryMutex);
    std::weak_ptr<std::mutex>& entry = registry[{&store, accountId}];
    if (std::shared_ptr<std::mutex> shared = entry.lock()) return shared;
    auto made = std::make_shared<std::mutex>();
    entry = made;
    // Mailboxes come and go rarely: forgetting the ones nobody holds any more keeps the map small.
    std::erase_if(registry, [](const auto& item) { return item.second.expired(); });
    return made;
}

}  // namespace kivo
