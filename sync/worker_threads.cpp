/*
 * Runs each piece of work on its own thread and lists that thread beside a done flag, which it
 * sets as its last step. A start first joins the threads whose flag is already set, so finished
 * ones don't pile up. Stopping and waiting share one path: the list is swapped out under the mutex
 * and joined with the mutex free. Stopping also ends the waits tied to the current alive flag and
 * puts a fresh flag in its place.
 */
#include "sync/worker_threads.h"

#include <exception>
#include <utility>

#include "core/activity_log.h"
#include "net/conn.h"

namespace kivo {

WorkerThreads::WorkerThreads(std::string failure) : failure_(std::move(failure)) {}

WorkerThreads::~WorkerThreads() {
    stopAll();
}

void WorkerThreads::start(Work work) {
    joinFinished();
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(mutex_);
    std::shared_ptr<std::atomic<bool>> alive = alive_;
    workers_.push_back({std::thread([work = std::move(work), alive, done, failure = failure_] {
                            {
                                // An inner scope holds giveUp so that it is destroyed before done
                                // turns true.
                                WaitWhileAlive giveUp(alive.get());
                                try {
                                    work(*alive);
                                } catch (const std::exception& e) {
                                    logEvent("error", "this PC", failure + ": " + e.what());
                                } catch (...) {
                                    logEvent("error", "this PC", failure);
                                }
                            }
                            *done = true;
                        }),
                        done});
}

void WorkerThreads::stopAll() {
    joinAll(true);
}

void WorkerThreads::waitAll() {
    joinAll(false);
}

void WorkerThreads::joinAll(bool giveUp) {
    std::list<Worker> all;
    {
        std::lock_guard lock(mutex_);
        all.swap(workers_);
        if (giveUp) {
            stopWaits(*alive_);
            // Threads started from now on get a flag of their own.
            alive_ = std::make_shared<std::atomic<bool>>(true);
        }
    }
    // These workers have left workers_, so running() no longer counts them even while the joins
    // still block.
    for (Worker& w : all)
        if (w.thread.joinable()) w.thread.join();
}

size_t WorkerThreads::running() const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const Worker& w : workers_)
        if (!*w.done) ++n;
    return n;
}

void WorkerThreads::joinFinished() {
    std::list<Worker> finished;
    {
        std::lock_guard lock(mutex_);
        for (auto it = workers_.begin(); it != workers_.end();) {
            if (*it->done) {
                auto next = std::next(it);
                // The spliced node now belongs to finished, so the next position has to be taken
                // beforehand.
                finished.splice(finished.end(), workers_, it);
                it = next;
            } else {
                ++it;
            }
        }
    }
    for (Worker& w : finished)
        if (w.thread.joinable()) w.thread.join();
}

}  // namespace kivo
