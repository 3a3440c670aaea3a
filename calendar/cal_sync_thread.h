#pragma once
// The calendar synchronisation thread that the main window keeps while it is unlocked. Each run builds a
// calendar context with mail and runs one synchronisation pass (CalEnv::syncCalendar): pending invitation
// mail goes out, and when this PC is linked, items travel both ways with the Kivo server. The first run
// comes at once when the thread starts, every later one when it is kicked or 120 seconds after it began to
// wait, and each run is followed by a pause of 2 seconds. Kicks during a run give one more run after the
// pause. While this PC is unlinked and nothing owes mail, the thread sleeps until it is kicked: only a
// change of the events or the link can give it work, and the owner kicks it for both
// (kickIfEventsChanged, and after the link changes).
//
// The thread never touches a window: after each run it calls `finished` on its own thread with what the
// run did, and the owner posts what must be shown to the UI thread. While this PC is unlinked and nothing
// owes mail, a run does nothing and tells nothing.
//
//   CalSyncThread calSync(store, {.finished = [this](const CalSyncResult& r) { postToUi(...); }});
//   calSync.start();  // after the PIN gate
//   calSync.kick();   // after every calendar change, and when the calendar or tasks view opens
//   calSync.stop();   // when locking and closing: joins the thread
//
// start, stop and kick are called from one thread (the UI thread).

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include "calendar/cal_env.h"
#include "core/kicked_thread.h"

namespace kivo {

class Store;

// What one run did. A failure the server expects to pass by itself (it is busy, the network is down) is
// no failure here: the next run tries again.
struct CalSyncResult {
    int changes = 0;        // server changes that altered the calendar here
    MailFailures messages;  // mails that could not be sent: the item's sid and the notice
    bool failed = false;    // the run ended early (`error` says why)
    std::string error;
};

struct CalSyncCallbacks {
    std::function<void(const CalSyncResult&)> finished;
    // The context of each run; empty: makeCalEnv(store, true), which mails over SMTP.
    std::function<CalEnv()> context;
};

struct CalSyncTiming {
    std::chrono::milliseconds period{120000};  // the wait between runs when nothing kicks
    std::chrono::milliseconds pause{2000};     // after each run, before the next can begin
};

class CalSyncThread {
public:
    using Callbacks = CalSyncCallbacks;
    using Timing = CalSyncTiming;

    CalSyncThread(Store& store, Callbacks callbacks, Timing timing = {});
    // Stops and joins the thread.
    ~CalSyncThread();
    CalSyncThread(const CalSyncThread&) = delete;
    CalSyncThread& operator=(const CalSyncThread&) = delete;

    // Starts the thread with a run at once, unless it runs already. An unlinked PC still runs: it sends
    // its pending mail.
    void start();
    // Asks the thread to end and joins it: a server call or a mail under way is cut short (within a tenth
    // of a second; the run reports no failure), the pause and the wait are not waited out. Nothing when it
    // does not run.
    void stop();
    // Asks for a run now; harmless when the thread does not run.
    void kick();
    // Kicks the thread when it sleeps for want of work and the events changed since it looked.
    void kickIfEventsChanged();
    // Whether the thread sleeps until kicked, having found nothing to do.
    bool waitsForWork() const { return waitsForWork_.load(std::memory_order_acquire); }
    bool running() const { return thread_.running(); }

private:
    // Returns whether the period brings the next run (false: nothing to do until a kick).
    bool pass();
    // Whether a run would have nothing to do.
    bool idle();
    CalSyncResult runOnce();

    Store& store_;
    Callbacks callbacks_;
    std::atomic<bool> alive_{true};  // false while stopping: the run's network waits end at once
    // While the thread sleeps for want of work: the events' version it found nothing owed at.
    std::atomic<bool> waitsForWork_{false};
    std::atomic<uint64_t> idleVersion_{0};
    KickedThread thread_;  // last: its pass uses the members above
};

}  // namespace kivo
