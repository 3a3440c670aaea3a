#include "sync/lane.h"

#include <optional>

#include "core/activity_log.h"
#include "net/conn.h"
#include "store/store.h"

namespace kivo {

Lane::Lane(Store& store, const Account& account, Session::WarningSink onWarning) : session_(store, account) {
    session_.onWarning = std::move(onWarning);
    thread_ = std::thread([this] {
        try {
            run();
        } catch (const std::exception& e) {
            // Only the queue's own locking can fail here; the jobs' errors are handled one by one.
            logEvent("error", session_.account.email, std::string("A mail lane stopped: ") + e.what());
        } catch (...) {
            logEvent("error", session_.account.email, "A mail lane stopped");
        }
    });
}

Lane::~Lane() {
    requestStop();
    thread_.join();
    // Posted by the last jobs' callbacks after the worker had looked for the last time.
    std::deque<LaneJob> left;
    {
        std::lock_guard lock(mutex_);
        left.swap(jobs_);
    }
    for (LaneJob& job : left) cancel(job);
    // A server that has stopped answering is not waited for to say goodbye.
    const WaitWhileAlive giveUp(&alive_);
    session_.dropImap();
}

void Lane::requestStop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    stopWaits(alive_);
    wake_.notify_all();
}

void Lane::post(LaneJob::Work job, LaneJob::OnError onError, OnStop onStop) {
    {
        std::lock_guard lock(mutex_);
        // Filled in place member by member: clang (the fuzz build) has no aggregate initialisation from
        // parentheses yet.
        LaneJob& added = jobs_.emplace_back();
        added.job = std::move(job);
        added.onError = std::move(onError);
        added.onStop = onStop;
    }
    wake_.notify_one();
}

void Lane::run() {
    // The worker takes every waiting job at once and runs them in order: one lock for many jobs, so
    // posting threads seldom wait for it. A stop seen between two jobs holds for the rest.
    std::deque<LaneJob> taken;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stop_.load() || !jobs_.empty(); });
            if (jobs_.empty()) return;
            taken.swap(jobs_);
        }
        for (LaneJob& job : taken) {
            if (stop_.load() && job.onStop == OnStop::Cancel)
                cancel(job);
            else
                execute(job);
        }
        taken.clear();
    }
}

void Lane::execute(LaneJob& job) noexcept {
    const bool cancellable = job.onStop == OnStop::Cancel;
    std::string error;
    {
        // A stop ends the network waits of work that may be cancelled; what must finish keeps its own.
        std::optional<WaitWhileAlive> giveUp;
        if (cancellable) giveUp.emplace(&alive_);
        try {
            job.job(session_);
            return;
        } catch (const std::exception& e) {
            error = e.what();
        } catch (...) {
            error = "Unexpected error";
        }
    }
    {
        const WaitWhileAlive giveUp(&alive_);
        session_.dropImap();
    }
    // Work cut short by a stop did not fail: it was cancelled.
    if (cancellable && stop_.load()) error = kCancelledText;
    if (!job.onError) return;
    try {
        job.onError(error);
    } catch (const std::exception& e) {
        logEvent("error", session_.account.email,
                 std::string("A mail job's error report failed: ") + e.what());
    } catch (...) {
        logEvent("error", session_.account.email, "A mail job's error report failed");
    }
}

void Lane::cancel(LaneJob& job) noexcept {
    if (!job.onError) return;
    try {
        job.onError(kCancelledText);
    } catch (...) {
        // The owner is going away: a report that can't be made is not worth more than its log line.
        logEvent("error", session_.account.email, "A cancelled mail job's report failed");
    }
}

}  // namespace kivo
