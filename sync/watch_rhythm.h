#pragma once
// When the IMAP watcher next has work on its connection: the INBOX check, the counter scan of the other
// folders and the renewal of IDLE. Each wake-up after a long sleep costs far more than the little the
// watcher then does, so the rhythm lays the scan on the check nearest to it, and a wake the server causes
// anyway (its keepalive during IDLE) takes along what falls due within half a check's interval. Checks
// thus never come more than a check's interval apart, and scans come within half a check's interval of
// theirs.

#include <chrono>

#include "sync/watch_timings.h"

namespace kivo {

class WatchRhythm {
public:
    using Clock = std::chrono::steady_clock;

    WatchRhythm() = default;
    // The checks come every idleCheckSec with IDLE, every pollCheckSec (the NOOP passes) without it.
    WatchRhythm(const WatchTimings& timings, bool idle);

    // Just connected at `now`, with the first scan `firstScanSec` later.
    void start(Clock::time_point now, int firstScanSec);

    // What a pass at `now` does, counting as due what falls due by then, or within half a check's
    // interval when the server woke the watcher (`heard`).
    struct Step {
        bool check = false;
        bool scan = false;
        bool renew = false;  // IDLE has run its longest
        bool any() const { return check || scan || renew; }
    };
    Step step(Clock::time_point now, bool heard) const;

    Clock::time_point checkDue() const { return lastCheck_ + checkEvery_; }
    // scanEvery after the last scan, unless a check falls within half a check's interval of that moment
    // (before or after it): then at that check.
    Clock::time_point scanDue() const;
    Clock::time_point renewDue() const { return idleSince_ + idleMax_; }
    // The first of the three.
    Clock::time_point nextDue(bool idle) const;

    void checked(Clock::time_point at) { lastCheck_ = at; }
    void scanned(Clock::time_point at) { lastScan_ = at; }
    void idling(Clock::time_point since) { idleSince_ = since; }

private:
    std::chrono::seconds checkEvery_{0};
    std::chrono::seconds scanEvery_{0};
    std::chrono::seconds idleMax_{0};
    Clock::time_point lastCheck_;
    Clock::time_point lastScan_;
    Clock::time_point idleSince_;
};

}  // namespace kivo
