#pragma once
// Workers taken out of service (a mailbox's watcher or lanes when the mailbox is edited, removed, moved to
// the server or unlinked, every mailbox's lanes when the program locks) end on a thread of their own, so
// the UI thread never waits for one. They still use the Store and their callbacks until they end, so
// their owner keeps them here and joins them all before the Store closes: none runs past it. A worker told
// to stop gives up a network call under way at once; only what must not be lost (a
// message being sent or a draft being saved) runs to its end.
//
//   RetiredWorkers retired;                   // a member of the owner, destroyed before the Store
//   retired.retire(std::move(watcher));       // returns at once
//   retired.retire(std::move(lanes));
//   ...
//   retired.joinAll();                        // before the Store goes (the destructor does it too)

#include <atomic>
#include <memory>

#include "sync/worker_threads.h"

namespace kivo {

// A worker that can be told to stop without waiting for it.
template <class T>
concept Stoppable = requires(T& worker) {
    worker.requestStop();
};

class RetiredWorkers {
public:
    // Tells the worker to stop and destroys it on a thread of its own. Nothing for an empty pointer. Any
    // thread.
    template <Stoppable T>
    void retire(std::unique_ptr<T> worker) {
        if (!worker) return;
        worker->requestStop();
        // The thread holds the only reference: the worker is joined and destroyed there, never here.
        threads_.start([ending = std::shared_ptr<T>(std::move(worker))](const std::atomic<bool>&) mutable {
            ending.reset();
        });
    }
    // Waits until every worker retired so far has ended.
    void joinAll() { threads_.stopAll(); }
    // Retired workers that have not ended yet.
    size_t running() const { return threads_.running(); }

private:
    WorkerThreads threads_;  // its destructor joins them all
};

}  // namespace kivo
