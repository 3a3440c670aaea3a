#include "core/kicked_thread.h"

#include <optional>

namespace kivo {

KickedThread::KickedThread(std::function<bool()> pass, std::chrono::milliseconds period,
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
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(mutex_);
    // The first pass comes at once (start() kicks). Afterwards the thread sleeps until a kick, or until
    // the pause and the period after the last pass are over, in one wait: an idle thread wakes once a
    // period, or never when its pass had nothing to do. A kick that comes during the pause waits for its
    // end; a stop does not.
    std::optional<Clock::time_point> lastEnd;
    bool periodic = true;
    const auto woken = [this] { return stop_ || kick_; };
    while (!stop_) {
        if (lastEnd) {
            if (periodic)
                wake_.wait_until(lock, *lastEnd + pause_ + period_, woken);
            else
                wake_.wait(lock, woken);
            if (!stop_ && kick_) wake_.wait_until(lock, *lastEnd + pause_, [this] { return stop_; });
        }
        if (stop_) break;
        kick_ = false;
        lock.unlock();
        periodic = pass_();
        lock.lock();
        lastEnd = Clock::now();
    }
}

}  // namespace kivo
