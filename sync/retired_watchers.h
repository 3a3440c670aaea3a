#pragma once
// Watchers taken out of service (a mailbox edited, removed, moved to the server or unlinked) end on a
// thread of their own, so the UI thread never waits for one. They still use the Store and their callback
// until they end, so their owner keeps them here and joins them all before the Store closes: none runs
// past it. A watcher told to stop gives up a network call under way within a tenth of a second.
//
//   RetiredWatchers retired;                  // a member of the owner, destroyed before the Store
//   retired.retire(std::move(old));           // returns at once
//   ...
//   retired.joinAll();                        // before the Store goes (the destructor does it too)

#include <memory>

#include "sync/worker_threads.h"

namespace kivo {

class Watcher;

class RetiredWatchers {
public:
    // Asks the watcher to stop (stop and wake flags) and destroys it on a thread of its own. Nothing for
    // an empty pointer. Any thread.
    void retire(std::unique_ptr<Watcher> watcher);
    // Waits until every watcher retired so far has ended.
    void joinAll() { threads_.stopAll(); }
    // Retired watchers that have not ended yet.
    size_t running() const { return threads_.running(); }

private:
    WorkerThreads threads_;  // its destructor joins them all
};

}  // namespace kivo
