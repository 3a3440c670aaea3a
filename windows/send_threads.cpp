/*
 * Runs each piece of work on its own thread and holds the thread until it is joined. A done flag,
 * set once the work has returned or thrown, lets start() join finished threads without waiting on
 * busy ones. The mutex guards the list, and joins happen outside it.
 */
#include "windows/send_threads.h"

#include <exception>
#include <string>

#include "core/activity_log.h"

namespace kivo {

SendThreads::~SendThreads() {
    waitAll();
}

void SendThreads::start(std::function<void()> work) {
    joinFinished();
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([work = std::move(work), done] {
        try {
            work();
        } catch (const std::exception& e) {
            logEvent("error", "this PC", std::string("Sending failed: ") + e.what());
        } catch (...) {
            logEvent("error", "this PC", "Sending failed");
        }
        *done = true;
    });
    std::lock_guard lock(mutex_);
    workers_.push_back({std::move(thread), done});
}

void SendThreads::waitAll() {
    std::list<Worker> all;
    {
        std::lock_guard lock(mutex_);
        // Once swapped out, these threads no longer count in running(), even while still being
        // waited for.
        all.swap(workers_);
    }
    for (Worker& w : all)
        if (w.thread.joinable()) w.thread.join();
}

size_t SendThreads::running() const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const Worker& w : workers_)
        if (!*w.done) ++n;
    return n;
}

void SendThreads::joinFinished() {
    std::list<Worker> finished;
    {
        std::lock_guard lock(mutex_);
        for (auto it = workers_.begin(); it != workers_.end();) {
            // Taken before the splice, which relinks the node into finished; stepping on from it
            // afterwards would leave workers_.
            auto next = std::next(it);
            if (*it->done) finished.splice(finished.end(), workers_, it);
            it = next;
        }
    }
    for (Worker& w : finished)
        if (w.thread.joinable()) w.thread.join();
}

}  // namespace kivo
