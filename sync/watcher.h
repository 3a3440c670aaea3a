#pragma once
// A mailbox's watcher: a thread of its own, with a Session of its own, that notices new and changed mail
// without the user asking. An IMAP mailbox is watched in IDLE (or by NOOP every few seconds where the
// server has no IDLE), with a scan of the other folders' counters every few minutes; a server mailbox
// through the Kivo server's long poll. What changed is written to the Store, new inbox mail first goes
// through the mailbox's rules, and everything is reported as WatchEvents through the owner's callback.
// After a failure the watcher reconnects with back-off; wake() cuts any wait short.
//
// The owner (the main window) keeps one per enabled mailbox:
//
//   auto watcher = std::make_unique<Watcher>(store, account, [window](const WatchEvent& e) {
//       postToUi(window, [e] { /* log, refresh counts and the list, notify */ });
//   });
//   watcher->start();
//   watcher->wake();                              // "Check for mail now"
//   for (auto& w : all) w->requestStop();         // stopping many: every flag first,
//   all.clear();                                  // then each destructor joins
//   retired.retire(std::move(watcher));           // or ended on a thread of its own (retired_workers.h)
//
// The callback runs on the watcher's thread, with no lock held; it must return quickly and must not stop
// or destroy its own watcher.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "core/account.h"
#include "net/wake_signal.h"
#include "sync/watch_event.h"
#include "sync/watch_timings.h"

namespace kivo {

class Session;
class Store;

class Watcher {
public:
    using EventSink = std::function<void(const WatchEvent& event)>;

    // Keeps the store, takes the account and the callback over (an empty callback drops every event).
    // Starts nothing and contacts nothing.
    Watcher(Store& store, Account account, EventSink onEvent, WatchTimings timings = {});
    // Sets the stop flag and joins the thread; every wait of the loop, a network call under way
    // included, ends at once.
    ~Watcher();
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    // Starts the thread unless it runs already; a stopped watcher starts afresh.
    void start();
    // Sets the stop flag and joins the thread.
    void stop();
    // Sets the stop and wake flags and returns at once: the first step of stopping many watchers, before
    // joining each, so they all wind down together.
    void requestStop();
    // Makes the watcher look at once: cuts every wait short. Returns at once.
    void wake();

    // "down", "connecting", "idle" (push: IDLE or the server's long poll) or "poll" (regular checks).
    std::string status() const;
    // The text of the last failure; empty once a connection succeeded.
    std::string lastError() const;

    // Sets the event's account and hands it to the callback. Every event goes out through here.
    void emit(WatchEvent& event);
    // Emits a folderChanged event for the folder (empty: all counters).
    void emitFolderChanged(const std::string& folder);

    // Brings INBOX up to date (Session::syncFolder), runs the mailbox's rules on what is new, and reports
    // the folders the rules filled, what they did, that INBOX changed, and the new mail still in it. Sends
    // nothing when nothing is new. A failing rule never hides new mail: it is reported as a warning and
    // the mail is still announced. `reason` ("reconnect", "push", "check") becomes the new-mail event's
    // text; `quick` goes to syncFolder.
    void syncInbox(Session& session, const std::string& reason, bool quick);

    Store& store;
    const Account account;
    const WatchTimings timings;

private:
    void run() noexcept;
    void runImapLane();
    void runServerLane();

    // --- Shared by both loops.
    void setStatus(const std::string& text);
    // Status and last error together, as a failure or a successful connection sets them.
    void setStatus(const std::string& text, const std::string& error);
    bool stopping() const { return stopFlag_.load(); }
    // Consumes a wake request: true when there was one.
    bool takeWake() { return wakeFlag_.exchange(false); }
    // Sleeps until `until`, returning early when the stop or wake flag is set (neither is cleared).
    void pauseUntil(std::chrono::steady_clock::time_point until);
    // Sleeps until the stop or wake flag is set.
    void waitForFlag();
    // The failure step, after the cycle's Session is gone: status "down" with the error, the failed
    // event with the delay, the wait (cut short by stop or wake), then the wake flag cleared.
    void fail(const std::string& text, int delaySec);
    // Waits until `seconds` have passed or the stop or wake flag is set.
    void waitOut(int seconds);

    // One connection cycle of each loop (sync/imap_watch.cpp, sync/server_watch.cpp).
    friend class ImapWatch;
    friend class ServerWatch;

    EventSink onEvent_;
    std::atomic<bool> stopFlag_{false};
    // False once a stop was asked for: every network wait of the watcher's thread then ends at once
    // (net/wait_while_alive.h), so a call under way doesn't hold the stop up.
    std::atomic<bool> alive_{false};
    std::atomic<bool> wakeFlag_{false};
    // Raised with the wake flag: ends the wait in IDLE, which otherwise sleeps until data or the next
    // thing due.
    WakeSignal wakeSignal_;
    mutable std::mutex mutex_;  // guards statusText_ and lastErrorText_
    std::string statusText_ = "down";
    std::string lastErrorText_;
    // Lets the sleeps return as soon as a flag is set.
    std::mutex sleepMutex_;
    std::condition_variable sleeper_;
    std::thread thread_;
};

}  // namespace kivo
