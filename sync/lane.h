#pragma once
// A worker thread with a queue of mail jobs that it runs one at a time, in the order they were posted, on
// its own Session. Every mail operation a window asks for is posted to a lane of its mailbox and never
// runs on the UI thread. A job reports its result by posting to the UI itself; a job that fails has its
// error callback called (on the lane's thread) with the error's text, and the lane drops its IMAP
// connection so the next job connects anew.
//
// A stop cuts the running job short: its network calls give up at once (net/wait_while_alive.h) and it is
// answered "cancelled" like the jobs still queued, except jobs posted with OnStop::Finish (sending and saving
// drafts), which run to their end, queued ones included: what the user wrote is never dropped. Destroying a
// lane stops it and waits for its thread, so a lane that goes while the user waits is retired
// (sync/retired_workers.h) rather than destroyed on the UI thread.
//
//   Lane lane(store, account);
//   lane.post([](Session& s) { s.imap().select("INBOX", false, false); },
//             [](const std::string& error) { /* post the text to the UI */ });

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "sync/session.h"

namespace kivo {

class Store;
struct Account;

// What a queued job becomes when its lane stops before it started.
enum class OnStop {
    Cancel,  // dropped; its error callback hears kCancelledText
    Finish,  // run anyway before the lane's thread ends
};

// The error text of a job dropped because its lane stopped.
inline constexpr const char* kCancelledText = "cancelled";

struct LaneJob {
    using Work = std::function<void(Session&)>;
    using OnError = std::function<void(const std::string& error)>;

    Work job;
    OnError onError;  // may be empty
    OnStop onStop = OnStop::Cancel;
};

class Lane {
public:
    // Builds the lane's Session on the store and a copy of the account and starts the thread.
    Lane(Store& store, const Account& account, Session::WarningSink onWarning = {});
    // Stops (requestStop), joins the thread and logs the Session out without waiting for the answer.
    ~Lane();
    Lane(const Lane&) = delete;
    Lane& operator=(const Lane&) = delete;

    // Queues a job at the back. Any thread may post, the lane's own jobs included.
    void post(LaneJob::Work job, LaneJob::OnError onError, OnStop onStop = OnStop::Cancel);
    // Tells the lane to stop and returns at once: no job starts from now on but those that must finish,
    // and a running job that may be cancelled gives up its network call. Any thread.
    void requestStop();

    // The worker loop; returns once the lane stops and its queue is empty.
    void run();

private:
    void execute(LaneJob& job) noexcept;
    void cancel(LaneJob& job) noexcept;

    Session session_;
    std::mutex mutex_;  // guards jobs_ and the setting of stop_; never held while a job or a callback runs
    std::condition_variable wake_;
    std::deque<LaneJob> jobs_;
    std::atomic<bool> stop_{false};  // read between jobs without the lock
    std::atomic<bool> alive_{true};  // false once stopped: the network waits of cancellable work end
    std::thread thread_;             // last: started once everything it uses exists
};

}  // namespace kivo
