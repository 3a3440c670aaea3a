#pragma once
// The short-lived threads a window starts for one request (testing a mailbox's connections, a Microsoft
// sign-in, sending a message over SMTP): each runs on its own and hands its result to the UI thread, but
// none may outlive what it reaches. The owner's destructor (or stopAll) tells every thread still running
// to give up and joins it: the thread's connection waits end at once (WaitWhileAlive),
// and its own loops look at the flag it is given. An owner whose threads must never be cut short (sends)
// calls waitAll first. Threads that have finished are joined as new ones start.
//
//   WorkerThreads workers;
//   workers.start([window](const std::atomic<bool>& alive) { ... postToUi(window, ...); });

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kivo {

class WorkerThreads {
public:
    using Work = std::function<void(const std::atomic<bool>& alive)>;

    // `failure` starts the line logged when a thread's work throws.
    explicit WorkerThreads(std::string failure = "A background task failed");
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // Runs `work` on a new thread; `alive` turns false when the owner stops them all. Nothing the work
    // throws leaves the thread.
    void start(Work work);
    // Tells every running thread to give up and joins them all; later starts run as before.
    void stopAll();
    // Waits for every thread started so far, without telling any to give up.
    void waitAll();
    // Threads started and not yet finished.
    size_t running() const;

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void joinFinished();
    void joinAll(bool giveUp);

    const std::string failure_;
    mutable std::mutex mutex_;
    std::list<Worker> workers_;
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace kivo
