#pragma once
// The threads that send compose windows' messages over SMTP. Each runs on its own and reports by posting
// to its window; none is ever cut short, and none may outlive the store it signs in with: the owner (the
// main window) waits for every one still running before it goes. Finished threads are joined as new ones
// start.
//
//   sends.start([copies...] { submitMessage(...); postToUi(window, ...); });

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace kivo {

class SendThreads {
public:
    SendThreads() = default;
    // Waits for every thread still running.
    ~SendThreads();
    SendThreads(const SendThreads&) = delete;
    SendThreads& operator=(const SendThreads&) = delete;

    // Runs `work` on a new thread; anything it throws is logged and goes no further.
    void start(std::function<void()> work);
    // Waits for every thread started so far.
    void waitAll();
    size_t running() const;

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void joinFinished();

    mutable std::mutex mutex_;
    std::list<Worker> workers_;
};

}  // namespace kivo
