#include "core/kicked_thread.h"

namespace kivo {

KickedThread::KickedThread(std::function<void()> pass, std::chrono::milliseconds period,
                           std::chrono::milliseconds pause)
    : pass_(std::move(pass)), period_(period), pause_(pause) {}

KickedThread::~KickedThread() {
    stop();
}

void KickedThread::start() {
    if (thread_.joinable()) return;
    // No thread runs: the flags are ours alone.
    kick_ = true;
    stop_ = false;
    thread_ = std::thread([this] { run(); });
}

void KickedThread::stop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void KickedThread::kick() {
    {
        std::lock_guard lock(mutex_);
        kick_ = true;
    }
    wake_.notify_all();
}

void KickedThread::run() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        wake_.wait_for(lock, period_, [this] { return stop_ || kick_; });
        if (stop_) break;
        kick_ = false;
        lock.unlock();
        pass_();
        lock.lock();
        // A kick waits for the end of the pause; a stop does not.
        wake_.wait_for(lock, pause_, [this] { return stop_; });
    }
}

}  // namespace kivo
