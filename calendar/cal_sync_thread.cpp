#include "calendar/cal_sync_thread.h"

#include "core/error.h"

namespace kivo {

CalSyncThread::CalSyncThread(Store& store, Callbacks callbacks, Timing timing)
    : store_(store), callbacks_(std::move(callbacks)), timing_(timing) {}

CalSyncThread::~CalSyncThread() {
    stop();
}

void CalSyncThread::start() {
    if (thread_.joinable()) return;
    // No thread runs: the flags are ours alone.
    kick_ = true;
    stop_ = false;
    thread_ = std::thread([this] { run(); });
}

void CalSyncThread::stop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void CalSyncThread::kick() {
    {
        std::lock_guard lock(mutex_);
        kick_ = true;
    }
    wake_.notify_all();
}

CalSyncResult CalSyncThread::runOnce() {
    CalSyncResult result;
    try {
        const CalEnv env = callbacks_.context ? callbacks_.context() : makeCalEnv(store_, true);
        result.changes = env.syncCalendar(&result.messages);
    } catch (const LinkError& e) {
        // An unlinked PC is told by the server watch; here it is no error of the calendar.
        if (!e.unlinked) {
            result.failed = true;
            result.error = e.what();
        }
    } catch (const std::exception& e) {
        result.failed = true;
        result.error = e.what();
    } catch (...) {
        result.failed = true;
        result.error = "Unexpected error";
    }
    return result;
}

void CalSyncThread::run() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        wake_.wait_for(lock, timing_.period, [this] { return stop_ || kick_; });
        if (stop_) break;
        kick_ = false;
        lock.unlock();
        const CalSyncResult result = runOnce();
        if (callbacks_.finished) {
            try {
                callbacks_.finished(result);
            } catch (...) {
                // The owner's failure to pass the news on must not end the thread.
            }
        }
        lock.lock();
        // A kick waits for the end of the pause; a stop does not.
        wake_.wait_for(lock, timing_.pause, [this] { return stop_; });
    }
}

}  // namespace kivo
