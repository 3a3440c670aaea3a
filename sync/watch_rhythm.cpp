/*
 * Derives each due time from when that work last ran; step() and nextDue() change nothing, so
 * finished work must be recorded through checked(), scanned() or idling(), or it stays due.
 */
#include "sync/watch_rhythm.h"

#include <algorithm>

namespace kivo {

WatchRhythm::WatchRhythm(const WatchTimings& timings, bool idle)
    : checkEvery_(idle ? timings.idleCheckSec : timings.pollCheckSec),
      scanEvery_(timings.scanSec),
      idleMax_(timings.idleMaxSec) {}

void WatchRhythm::start(Clock::time_point now, int firstScanSec) {
    lastCheck_ = now;
    // Backdates the last scan: with 180 and 5 it lies 175 s back, so scanEvery_ runs out in 5 s.
    lastScan_ = now - (scanEvery_ - std::chrono::seconds(firstScanSec));
    idleSince_ = now;
}

WatchRhythm::Step WatchRhythm::step(Clock::time_point now, bool heard) const {
    const Clock::time_point soon = heard ? now + checkEvery_ / 2 : now;
    Step step;
    step.check = soon >= checkDue();
    step.scan = soon >= scanDue();
    step.renew = soon >= renewDue();
    return step;
}

WatchRhythm::Clock::time_point WatchRhythm::scanDue() const {
    const Clock::time_point scan = lastScan_ + scanEvery_;
    const Clock::time_point check = checkDue();
    const auto apart = check >= scan ? check - scan : scan - check;
    // With checks every 60 s, a check 20 s from the scan takes it over; one exactly 30 s away
    // doesn't.
    return apart < checkEvery_ / 2 ? check : scan;
}

WatchRhythm::Clock::time_point WatchRhythm::nextDue(bool idle) const {
    const Clock::time_point first = std::min(checkDue(), scanDue());
    return idle ? std::min(first, renewDue()) : first;
}

}  // namespace kivo
