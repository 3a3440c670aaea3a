#include "sync/book_sync_thread.h"

#include <optional>

#include "net/server_link.h"
#include "sync/book_sync.h"

namespace kivo {

namespace {

// A run's changes, 0 when it failed: a failing pass changes nothing and says nothing.
int changesOf(int (*run)(Store&), Store& store) {
    try {
        return run(store);
    } catch (...) {
        return 0;
    }
}

void tell(const std::function<void()>& callback) {
    if (!callback) return;
    try {
        callback();
    } catch (...) {
        // The owner's failure to pass the news on must not end the thread.
    }
}

}  // namespace

BookSyncThread::BookSyncThread(Store& store, Callbacks callbacks, Timing timing)
    : store_(store), callbacks_(std::move(callbacks)), timing_(timing) {}

BookSyncThread::~BookSyncThread() {
    stop();
}

bool BookSyncThread::start() {
    if (thread_.joinable()) return true;
    if (!loadServerLink(store_)) return false;
    // No thread runs: the flags are ours alone.
    kick_ = true;
    stop_ = false;
    thread_ = std::thread([this] { run(); });
    return true;
}

void BookSyncThread::stop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void BookSyncThread::kick() {
    {
        std::lock_guard lock(mutex_);
        kick_ = true;
    }
    wake_.notify_all();
}

void BookSyncThread::run() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        wake_.wait_for(lock, timing_.period, [this] { return stop_ || kick_; });
        if (stop_) break;
        kick_ = false;
        lock.unlock();
        int book = changesOf(syncBook, store_);
        int notes = changesOf(syncNotes, store_);
        if (notes > 0) tell(callbacks_.notesChanged);
        if (book > 0) tell(callbacks_.bookChanged);
        lock.lock();
        // A kick waits for the end of the pause; a stop does not.
        wake_.wait_for(lock, timing_.pause, [this] { return stop_; });
    }
}

}  // namespace kivo
