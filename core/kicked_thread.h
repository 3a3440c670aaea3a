#pragma once
// A thread that runs one pass at once when started, then again whenever it is kicked or a period after it
// began to wait, with a pause after each pass. A pass that had nothing to do can say so: then only a kick
// brings the next one, and the thread sleeps until then. Kicks during a pass give one more pass after the
// pause. stop() joins the thread: it waits for a pass under way, never for the wait or the pause. The pass
// must not throw; it runs on the thread.
//
// start, stop and kick are called from one thread (the owner's).

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace kivo {

class KickedThread {
public:
    // `pass` returns whether the period brings the next pass (false: only a kick does).
    KickedThread(std::function<bool()> pass, std::chrono::milliseconds period,
                 std::chrono::milliseconds pause);
    // Stops and joins the thread.
    ~KickedThread();
    KickedThread(const KickedThread&) = delete;
    KickedThread& operator=(const KickedThread&) = delete;

    // Starts the thread with a pass at once, unless it runs already.
    void start();
    // Asks the thread to end and joins it. Nothing when it does not run.
    void stop();
    // Asks for a pass now; harmless when the thread does not run.
    void kick();
    bool running() const { return thread_.joinable(); }

private:
    void run();

    std::function<bool()> pass_;
    std::chrono::milliseconds period_;
    std::chrono::milliseconds pause_;
    std::mutex mutex_;  // guards the two flags
    std::condition_variable wake_;
    bool kick_ = false;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace kivo
