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
    : store_(store),
      callbacks_(std::move(callbacks)),
      thread_([this] { pass(); }, timing.period, timing.pause) {}

BookSyncThread::~BookSyncThread() {
    stop();
}

bool BookSyncThread::start() {
    if (thread_.running()) return true;
    if (!loadServerLink(store_)) return false;
    thread_.start();
    return true;
}

void BookSyncThread::stop() {
    thread_.stop();
}

void BookSyncThread::kick() {
    thread_.kick();
}

void BookSyncThread::pass() {
    int book = changesOf(syncBook, store_);
    int notes = changesOf(syncNotes, store_);
    if (notes > 0) tell(callbacks_.notesChanged);
    if (book > 0) tell(callbacks_.bookChanged);
}

}  // namespace kivo
