#pragma once
// The lanes of one mailbox: the main lane, made with the record, which runs synchronisation, flag
// changes, moves, deletions, sends through the server and every other mail job; and the opening lane,
// made when the first message of the mailbox is opened, which serves only message opening, so that
// opening a message never waits behind the main lane's queue. The opening lane never connects to IMAP:
// its jobs post an IMAP fetch to the main lane.
//
// The main window owns one record per mailbox. Destroying it stops the opening lane first, then the main
// lane (each waits for its thread); a record that goes while the user waits is retired instead
// (requestStop, then destroyed on a thread of its own: sync/retired_workers.h).

#include <memory>
#include <mutex>

#include "core/account.h"
#include "sync/lane.h"

namespace kivo {

class Store;

class AccountLanes {
public:
    // Makes the main lane at once. `onWarning` hears the warnings of both lanes' Sessions, on their threads.
    AccountLanes(Store& store, const Account& account, Session::WarningSink onWarning = {});
    ~AccountLanes();
    AccountLanes(const AccountLanes&) = delete;
    AccountLanes& operator=(const AccountLanes&) = delete;

    // Queues a job on the main lane.
    void post(LaneJob::Work job, LaneJob::OnError onError, OnStop onStop = OnStop::Cancel);
    // Queues a job on the opening lane, making the lane first when there is none yet.
    void postOpen(LaneJob::Work job, LaneJob::OnError onError);
    // Tells both lanes to stop (Lane::requestStop) and returns at once. Any thread.
    void requestStop();

    Lane& mainLane() { return lane_; }
    // The opening lane, made on first use.
    Lane& openingLane();

private:
    Store& store_;
    Account account_;
    Session::WarningSink onWarning_;
    std::mutex mutex_;  // guards the making of openLane_
    std::unique_ptr<Lane> openLane_;
    Lane lane_;
};

}  // namespace kivo
