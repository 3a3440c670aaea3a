// Lanes and the lanes of a mailbox: order, overlap, errors and stopping, with jobs that need no server.
#include "sync/lane.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>
#include <vector>

#include "core/error.h"
#include "net/server_link.h"
#include "sync/account_lanes.h"
#include "sync/retired_workers.h"
#include "tests/servers/scripted_peer.h"
#include "tests/store/store_fixture.h"
#include "tests/support/wait_until.h"
#include "tests/sync/server_session_fixture.h"

namespace kivo {
namespace {

class LaneTest : public test::StoreTest {
protected:
    LaneTest() {
        // A mailbox of the Kivo server: nothing here ever connects.
        account.email = "ann@example.org";
        account.kind = "server";
        account.id = store->saveAccount(account);
    }

    Account account;
};

// A one-shot signal with a bounded wait.
class Signal {
public:
    // Notifies under the lock: a waiter that returns may destroy the signal at once.
    void set() {
        std::lock_guard lock(mutex_);
        set_ = true;
        changed_.notify_all();
    }
    bool wait(int ms = 10000) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return set_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool set_ = false;
};

TEST_F(LaneTest, JobsFromSeveralThreadsNeverOverlapAndKeepEachThreadsOrder) {
    constexpr int kThreads = 4, kJobs = 300;
    std::vector<std::pair<int, int>> ran;  // touched by the lane's jobs only
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    {
        Lane lane(*store, account);
        std::vector<std::thread> posters;
        for (int t = 0; t < kThreads; ++t) {
            posters.emplace_back([&, t] {
                for (int i = 0; i < kJobs; ++i) {
                    lane.post(
                        [&, t, i](Session&) {
                            if (running.fetch_add(1) != 0) overlapped = true;
                            ran.emplace_back(t, i);
                            running.fetch_sub(1);
                        },
                        {});
                }
            });
        }
        for (std::thread& poster : posters) poster.join();
        Signal done;
        lane.post([&](Session&) { done.set(); }, {});
        ASSERT_TRUE(done.wait());
    }
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(ran.size(), size_t(kThreads * kJobs));
    std::vector<int> next(kThreads, 0);
    for (auto [t, i] : ran) EXPECT_EQ(i, next[t]++) << "thread " << t;
}

TEST_F(LaneTest, AFailingJobReportsItsTextAndTheNextJobRuns) {
    std::vector<std::string> seen;  // lane thread only
    Signal done;
    Lane lane(*store, account);
    lane.post([](Session&) { throw Error("The server said no"); },
              [&](const std::string& error) { seen.push_back("error: " + error); });
    lane.post([](Session&) { throw 42; },
              [&](const std::string& error) { seen.push_back("error: " + error); });
    // A callback that fails itself does not stop the lane either.
    lane.post([](Session&) { throw Error("x"); },
              [](const std::string&) { throw std::runtime_error("late"); });
    lane.post([](Session&) { throw Error("nobody listens"); }, {});
    lane.post(
        [&](Session& session) {
            seen.push_back(session.hasImap() ? "connected" : "no connection");
            done.set();
        },
        {});
    ASSERT_TRUE(done.wait());
    EXPECT_EQ(seen, (std::vector<std::string>{"error: The server said no", "error: Unexpected error",
                                              "no connection"}));
}

TEST_F(LaneTest, AJobPostedByAJobRunsAfterTheJobsAlreadyQueued) {
    std::vector<std::string> order;
    Signal done;
    Lane lane(*store, account);
    Signal release;
    lane.post(
        [&](Session&) {
            release.wait();
            order.push_back("first");
            lane.post(
                [&](Session&) {
                    order.push_back("posted by first");
                    done.set();
                },
                {});
        },
        {});
    lane.post([&](Session&) { order.push_back("second"); }, {});
    release.set();
    ASSERT_TRUE(done.wait());
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "posted by first"}));
}

TEST_F(LaneTest, StoppingWaitsForTheRunningJobFinishesSendsAndCancelsTheRest) {
    // The jobs behind the long one are posted while it runs, or before it starts (the worker then takes
    // them together with it).
    for (bool postedWhileRunning : {true, false}) {
        std::vector<std::string> events;  // lane thread, then this thread after the join
        Signal gate, started, release;
        std::atomic<bool> longJobDone{false};
        auto lane = std::make_unique<Lane>(*store, account);
        if (!postedWhileRunning) lane->post([&](Session&) { gate.wait(); }, {});
        lane->post(
            [&](Session&) {
                started.set();
                release.wait();
                longJobDone = true;
            },
            {});
        if (postedWhileRunning) {
            ASSERT_TRUE(started.wait());
        }
        auto report = [&](const char* name) {
            return [&, name](const std::string& e) { events.push_back(std::string(name) + ": " + e); };
        };
        lane->post([&](Session&) { events.push_back("sync ran"); }, report("sync"));
        lane->post([&](Session&) { events.push_back("send ran"); }, report("send"), OnStop::Finish);
        lane->post([&](Session&) { events.push_back("flag ran"); }, report("flag"));
        lane->post([&](Session&) { events.push_back("draft ran"); }, report("draft"), OnStop::Finish);
        gate.set();
        ASSERT_TRUE(started.wait());
        std::thread releaser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            release.set();
        });
        lane.reset();
        releaser.join();
        EXPECT_TRUE(longJobDone) << "the running job finished before the lane went";
        EXPECT_EQ(events,
                  (std::vector<std::string>{"sync: cancelled", "send ran", "flag: cancelled", "draft ran"}))
            << postedWhileRunning;
    }
}

// A job stuck on a server that took the connection and says nothing: a stop cuts it short (it hears
// "cancelled", as the jobs behind it do), a send behind it still runs, and the lanes end at once.
TEST_F(LaneTest, AStopCutsAStuckJobShortAndTheLanesEndAtOnce) {
    test::ScriptedPeer silent({test::peer::pause(60000)});
    Account imap;
    imap.email = "bob@example.org";
    imap.imapHost = "127.0.0.1";
    imap.imapPort = silent.port();
    imap.imapSecurity = kSecurityNone;
    imap.username = "bob";
    imap.password = "secret";
    imap.id = store->saveAccount(imap);

    std::vector<std::string> events;  // lane threads, then this thread after the join
    auto report = [&](const char* name) {
        return [&, name](const std::string& e) { events.push_back(std::string(name) + ": " + e); };
    };
    auto lanes = std::make_unique<AccountLanes>(*store, imap);
    lanes->postOpen([](Session&) {}, {});  // both lanes exist
    lanes->post([&](Session& s) { s.imap(); }, report("sync"));
    lanes->post([&](Session&) { events.push_back("send ran"); }, report("send"), OnStop::Finish);
    lanes->post([&](Session&) { events.push_back("flag ran"); }, report("flag"));
    ASSERT_TRUE(silent.waitAccepted(10000));

    RetiredWorkers retired;
    retired.retire(std::move(lanes));  // returns at once: told to stop, ended on a thread of its own
    EXPECT_TRUE(test::waitUntil(5000, [&] { return retired.running() == 0; }))
        << "the greeting would be waited for 30 seconds";
    retired.joinAll();
    EXPECT_EQ(events, (std::vector<std::string>{"sync: cancelled", "send ran", "flag: cancelled"}));
}

// What must not be lost is never cut short: a send under way when the lane stops gets its answer.
class LaneStopTest : public test::ServerSessionTest {};

TEST_F(LaneStopTest, ASendUnderWayFinishesItsCall) {
    std::string outcome;  // the lane's thread, then this thread after the join
    auto lane = std::make_unique<Lane>(*store, account);
    server.hold("book_sync");
    lane->post(
        [&](Session& s) {
            Json args = Json::object();
            outcome = s.link().call("book_sync", args, 30).get("ok").asBool() ? "answered" : "no ok";
        },
        [&](const std::string& e) { outcome = e; }, OnStop::Finish);
    ASSERT_TRUE(server.waitHeld("book_sync", 10000));
    lane->requestStop();
    // Three times as long as a stop takes to cut a network wait: the call must still be under way.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    server.release("book_sync");
    lane.reset();
    EXPECT_EQ(outcome, "answered");
}

TEST_F(LaneTest, TheOpeningLaneIsMadeOnceAndRunsBesideTheMainLane) {
    AccountLanes lanes(*store, account);
    Lane& opening = lanes.openingLane();
    EXPECT_EQ(&lanes.openingLane(), &opening);
    EXPECT_NE(&opening, &lanes.mainLane());

    // The main lane is busy; a message still opens.
    Signal release, opened, mainDone;
    lanes.post(
        [&](Session&) {
            release.wait();
            mainDone.set();
        },
        {});
    lanes.postOpen([&](Session& session) { opened.set(); }, {});
    EXPECT_TRUE(opened.wait());
    release.set();
    EXPECT_TRUE(mainDone.wait());
}

}  // namespace
}  // namespace kivo
