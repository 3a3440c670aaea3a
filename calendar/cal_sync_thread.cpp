#include "calendar/cal_sync_thread.h"

#include "core/error.h"

namespace kivo {

CalSyncThread::CalSyncThread(Store& store, Callbacks callbacks, Timing timing)
    : store_(store),
      callbacks_(std::move(callbacks)),
      thread_([this] { pass(); }, timing.period, timing.pause) {}

CalSyncThread::~CalSyncThread() {
    stop();
}

void CalSyncThread::start() {
    thread_.start();
}

void CalSyncThread::stop() {
    thread_.stop();
}

void CalSyncThread::kick() {
    thread_.kick();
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

void CalSyncThread::pass() {
    const CalSyncResult result = runOnce();
    if (!callbacks_.finished) return;
    try {
        callbacks_.finished(result);
    } catch (...) {
        // The owner's failure to pass the news on must not end the thread.
    }
}

}  // namespace kivo
