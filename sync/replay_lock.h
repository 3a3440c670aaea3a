#pragma once
// One lock per mailbox, shared by every Session of that mailbox in the process (its lanes, its watcher, a
// short-lived one of the link pages). Whoever replays the mailbox's offline queue, or looks at the queue
// before sending a change, holds it, so two sessions never send the same queued change at once and no
// change overtakes one that is being replayed.

#include <cstdint>
#include <memory>
#include <mutex>

namespace kivo {

class Store;

// The lock of one mailbox of one store; it lives as long as someone holds the pointer.
std::shared_ptr<std::mutex> replayLock(const Store& store, int64_t accountId);

}  // namespace kivo
