#include "sync/book_sync_thread.h"

#include <optional>

#include "core/error.h"
#include "net/conn.h"
#include "net/server_link.h"
#include "sync/book_sync.h"

namespace kivo {

namespace {

// A run's changes, 0 when it failed: a failing pass changes nothing and says nothing, except that the
// server refused this PC's key.
int changesOf(int (*run)(Store&), Store& store, bool& unlinked) {
    try {
        return run(store);
    } catch (const LinkError& e) {
        if (e.unlinked) unlinked = true;
        return 0;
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
      thread_(
          [this] {
              pass();
              return true;
          },
          timing.period, timing.pause) {}

BookSyncThread::~BookSyncThread() {
    stop();
}

bool BookSyncThread::start() {
    if (thread_.running()) return true;
    if (!loadServerLink(store_)) return false;
    alive_ = true;
    thread_.start();
    return true;
}

void BookSyncThread::stop() {
    stopWaits(alive_);
    thread_.stop();
    alive_ = true;
}

void BookSyncThread::kick() {
    thread_.kick();
}

void BookSyncThread::pass() {
    WaitWhileAlive cutShort(&alive_);
    bool unlinked = false;
    int book = changesOf(syncBook, store_, unlinked);
    int notes = changesOf(syncNotes, store_, unlinked);
    if (notes > 0) tell(callbacks_.notesChanged);
    if (book > 0) tell(callbacks_.bookChanged);
    if (unlinked) tell(callbacks_.unlinked);
}

}  // namespace kivo
