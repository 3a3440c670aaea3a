#pragma once
// The short-lived threads a window starts for one request (testing a mailbox's connections, a Microsoft
// sign-in): each runs on its own and hands its result to the UI thread, but none may outlive what it
// reaches. The owner's destructor (or stopAll) tells every thread still running to give up and joins it:
// the thread's connection waits end within a tenth of a second (WaitWhileAlive), and its own loops look
// at the flag it is given. Threads that have finished are joined as new ones start.
//
//   WorkerThreads workers;
//   workers.start([window](const std::atomic<bool>& alive) { ... postToUi(window, ...); });

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace kivo {

class WorkerThreads {
public:
    using Work = std::function<void(const std::atomic<bool>& alive)>;

    WorkerThreads() = default;
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // Runs `work` on a new thread; `alive` turns false when the owner stops them all. Nothing the work
    // throws leaves the thread.
    void start(Work work);
    // Tells every running thread to give up and joins them all; later starts run as before.
    void stopAll();
    // Threads started and not yet finished.
    size_t running() const;

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void joinFinished();

    mutable std::mutex mutex_;
    std::list<Worker> workers_;
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace kivo
