#pragma once
// The contacts and notes synchronisation thread that the main window keeps while this PC is linked to a
// Kivo server. Each pass runs syncBook and then syncNotes (sync/book_sync.h); the first pass comes at
// once when the thread starts, every later one when it is kicked or 180 seconds after it began to wait,
// and each pass is followed by a pause of 2 seconds. A failing run is silent (the server call has logged
// it) and counts as no change; the next pass simply tries again.
//
// The thread never touches a window: after a pass that changed something it calls notesChanged (first)
// and bookChanged on its own thread, and the owner posts what they must do to the UI thread; when the
// server refused this PC's key (401 "auth") it calls unlinked.
//
//   BookSyncThread bookSync(store, {.notesChanged = [this] { postToUi(...); },
//                                   .bookChanged = [this] { postToUi(...); }});
//   bookSync.start();   // after the PIN gate and after linking: nothing when not linked
//   bookSync.kick();    // after every local change of a contact or a note
//   bookSync.stop();    // when locking, unlinking and closing: joins the thread
//
// start, stop and kick are called from one thread (the UI thread).

#include <atomic>
#include <chrono>
#include <functional>

#include "core/kicked_thread.h"

namespace kivo {

class Store;

// What the thread tells its owner, on the thread, after both runs of a pass.
struct BookSyncCallbacks {
    std::function<void()> notesChanged;  // the notes run altered local notes
    std::function<void()> bookChanged;   // the contacts run handed server changes to the store
    std::function<void()> unlinked;      // a run was refused: the server no longer knows this PC
};

struct BookSyncTiming {
    std::chrono::milliseconds period{180000};  // the wait between passes when nothing kicks
    std::chrono::milliseconds pause{2000};     // after each pass, before the next can begin
};

class BookSyncThread {
public:
    using Callbacks = BookSyncCallbacks;
    using Timing = BookSyncTiming;

    BookSyncThread(Store& store, Callbacks callbacks, Timing timing = {});
    // Stops and joins the thread.
    ~BookSyncThread();
    BookSyncThread(const BookSyncThread&) = delete;
    BookSyncThread& operator=(const BookSyncThread&) = delete;

    // Starts the thread with a pass at once, when this PC is linked (a stored link whose key can be
    // unsealed) and the thread is not running yet. True when the thread runs afterwards.
    bool start();
    // Asks the thread to end and joins it: a server call under way is cut short (within a tenth of a
    // second, counting as a failed run), the pause is not waited out. Nothing when it does not run.
    void stop();
    // Asks for a pass now. Kicks during a pass give one more pass after its pause; harmless when the
    // thread does not run.
    void kick();
    bool running() const { return thread_.running(); }

private:
    void pass();

    Store& store_;
    Callbacks callbacks_;
    std::atomic<bool> alive_{true};  // false while stopping: the pass's network waits end at once
    KickedThread thread_;            // last: its pass uses the members above
};

}  // namespace kivo
