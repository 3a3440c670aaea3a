#pragma once
// Watchers taken out of service (a mailbox edited, removed, moved to the server or unlinked) end on a
// thread of their own, so the UI thread never waits for one that is inside a network call. They still use
// the Store and their callback until they end, so their owner keeps them here and joins them all before
// the Store closes: none runs past it.
//
//   RetiredWatchers retired;                  // a member of the owner, declared after its watchers
//   retired.retire(std::move(old));           // returns at once
//   ...
//   retired.joinAll();                        // before the Store goes (the destructor does it too)

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kivo {

class Watcher;

class RetiredWatchers {
public:
    RetiredWatchers() = default;
    // Joins every retired watcher.
    ~RetiredWatchers();
    RetiredWatchers(const RetiredWatchers&) = delete;
    RetiredWatchers& operator=(const RetiredWatchers&) = delete;

    // Asks the watcher to stop (stop and wake flags) and destroys it on a thread of its own. Nothing for
    // an empty pointer. Any thread.
    void retire(std::unique_ptr<Watcher> watcher);
    // Waits until every watcher retired so far has ended.
    void joinAll();
    // Retired watchers that have not ended yet.
    size_t running() const;

private:
    struct Ending {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    // Joins the threads whose watcher has ended; the caller holds mutex_.
    void reap();

    mutable std::mutex mutex_;
    std::vector<Ending> endings_;
};

}  // namespace kivo
