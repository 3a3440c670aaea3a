#include "calendar/cal_sync_thread.h"

#include "calendar/cal_sync.h"

#include "core/error.h"
#include "net/conn.h"
#include "store/store.h"

namespace kivo {

CalSyncThread::CalSyncThread(Store& store, Callbacks callbacks, Timing timing)
    : store_(store),
      callbacks_(std::move(callbacks)),
      thread_([this] { return pass(); }, timing.period, timing.pause) {}

CalSyncThread::~CalSyncThread() {
    stop();
}

void CalSyncThread::start() {
    if (thread_.running()) return;
    alive_ = true;
    thread_.start();
}

void CalSyncThread::stop() {
    stopWaits(alive_);
    thread_.stop();
    alive_ = true;
}

void CalSyncThread::kick() {
    thread_.kick();
}

void CalSyncThread::kickIfEventsChanged() {
    if (waitsForWork_.load(std::memory_order_acquire) &&
        store_.eventsVersion() != idleVersion_.load(std::memory_order_relaxed)) {
        waitsForWork_.store(false, std::memory_order_relaxed);
        kick();
    }
}

CalSyncResult CalSyncThread::runOnce() {
    CalSyncResult result;
    try {
        const CalEnv env = callbacks_.context ? callbacks_.context() : makeCalEnv(store_, true);
        result.changes = env.syncCalendar(&result.messages);
    } catch (const LinkError& e) {
        if (!e.transient) {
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

bool CalSyncThread::idle() {
    // The program's own run, unlinked with nothing owed, would read every mailbox (and unseal its password)
    // to do nothing. A store that cannot say is left to the run, which tells the failure.
    try {
        return !callbacks_.context && !calendarSyncHasWork(store_);
    } catch (...) {
        return false;
    }
}

bool CalSyncThread::pass() {
    waitsForWork_.store(false, std::memory_order_relaxed);
    // Nothing done is nothing to tell: the owner is not woken either. The version is read first, so that
    // an event written meanwhile still counts as a change.
    const uint64_t version = store_.eventsVersion();
    if (idle()) {
        idleVersion_.store(version, std::memory_order_relaxed);
        waitsForWork_.store(true, std::memory_order_release);
        return false;
    }
    CalSyncResult result;
    {
        WaitWhileAlive cutShort(&alive_);
        result = runOnce();
    }
    if (!alive_) {
        // Cut short by stop(): what failed, failed for that alone, and is tried again by the next run.
        result.failed = false;
        result.error.clear();
        result.messages.clear();
    }
    if (callbacks_.finished) {
        try {
            callbacks_.finished(result);
        } catch (...) {
            // The owner's failure to pass the news on must not end the thread.
        }
    }
    return true;
}

}  // namespace kivo
