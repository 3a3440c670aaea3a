/*
 * Passes each call on to one of two lanes and creates the second under the mutex on first use, so
 * concurrent callers share a single one.
 */
#include "sync/account_lanes.h"

namespace kivo {

AccountLanes::AccountLanes(Store& store, const Account& account, Session::WarningSink onWarning)
    : store_(store), account_(account), onWarning_(onWarning), lane_(store, account_, std::move(onWarning)) {}

// Members are destroyed in reverse order of declaration, so without the explicit reset lane_,
// declared last, would go first.
AccountLanes::~AccountLanes() {
    openLane_.reset();  // the opening lane goes before the main lane it may post to
}

void AccountLanes::post(LaneJob::Work job, LaneJob::OnError onError, OnStop onStop) {
    lane_.post(std::move(job), std::move(onError), onStop);
}

// The reference stays valid until the destructor, the only place that resets openLane_.
Lane& AccountLanes::openingLane() {
    std::lock_guard lock(mutex_);
    if (!openLane_) openLane_ = std::make_unique<Lane>(store_, account_, onWarning_);
    return *openLane_;
}

void AccountLanes::requestStop() {
    {
        std::lock_guard lock(mutex_);
        if (openLane_) openLane_->requestStop();
    }
    lane_.requestStop();
}

void AccountLanes::postOpen(LaneJob::Work job, LaneJob::OnError onError) {
    openingLane().post(std::move(job), std::move(onError));
}

}  // namespace kivo
