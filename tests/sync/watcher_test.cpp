// The watcher on its own: retry delays, the lines that mean new mail, and the thread's life (start, stop,
// wake, back-off, retirement) against a mailbox that can't be reached and a PC without a server link.
#include <gmock/gmock.h>

#include <thread>

#include "store/store.h"
#include "sync/retired_workers.h"
#include "sync/retry_delay.h"
#include "sync/untagged_lines.h"
#include "sync/watch_rhythm.h"
#include "sync/watcher.h"
#include "tests/store/store_fixture.h"
#include "tests/support/loopback.h"
#include "tests/support/seconds_since.h"
#include "tests/support/wait_until.h"
#include "tests/sync/watch_recorder.h"

namespace kivo {
namespace {

using Clock = std::chrono::steady_clock;
using testing::HasSubstr;

TEST(RetryDelayTest, RateLimitsSignInRefusalsAndTheRest) {
    struct Case {
        const char* text;
        int n;
        int seconds;
    } cases[] = {
        {"Too many connections", 2, 600},
        {"[AUTHENTICATIONFAILED] Authentication failed.", 1, 600},
        {"[AUTHENTICATIONFAILED] Authentication failed.", 7, 3600},
        {"Can't connect to host:993", 1, 20},
        {"Can't connect to host:993", 3, 80},
        {"Can't connect to host:993", 6, 600},
        {"Can't connect to host:993", 9, 600},
        {"separate", 1, 300},
        {"ACCURATE", 2, 600},
        {"Login failed and rate limited", 1, 300},
        {"Invalid Credentials", 2, 1200},
        {"Connection limit reached", 7, 1800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " #" + std::to_string(c.n));
        EXPECT_EQ(retryDelay(c.text, c.n), c.seconds);
    }
    WatchTimings quick;
    quick.backoffSec = 1;
    quick.backoffMaxSec = 5;
    quick.signInSec = 2;
    EXPECT_EQ(retryDelay("down", 1, quick), 2);
    EXPECT_EQ(retryDelay("down", 4, quick), 5);
    EXPECT_EQ(retryDelay("login failure", 3, quick), 6);
}

// The rhythm at its default timings (checks every 60 s, scans every 180 s), started at `t0`.
class WatchRhythmTest : public testing::Test {
protected:
    static constexpr auto kSec = std::chrono::seconds(1);
    const Clock::time_point t0 = Clock::time_point() + std::chrono::hours(1);
    WatchRhythm rhythm{WatchTimings{}, true};

    double at(Clock::time_point t) const { return std::chrono::duration<double>(t - t0).count(); }
};

TEST_F(WatchRhythmTest, TheScanIsLaidOnTheCheckNearestToIt) {
    struct Case {
        int lastCheck, lastScan;  // seconds after t0
        int scanDue;
    } cases[] = {
        {0, 0, 180},    // far from the next check (60)
        {120, 0, 180},  // the check comes exactly then
        {115, 0, 175},  // 5 s before it: the scan comes with the check
        {125, 0, 185},  // 5 s after it: the scan waits for the check
        {91, 0, 151},   // 29 s before it
        {149, 0, 209},  // 29 s after it
        {80, 0, 180},   // the check 40 s before it: the next check will take the scan
        {155, 0, 180},  // the check 35 s after it: the scan comes on its own
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lastCheck) + "/" + std::to_string(c.lastScan));
        rhythm.checked(t0 + c.lastCheck * kSec);
        rhythm.scanned(t0 + c.lastScan * kSec);
        EXPECT_EQ(at(rhythm.scanDue()), c.scanDue);
    }
    rhythm.start(t0, 5);
    EXPECT_EQ(at(rhythm.scanDue()), 5) << "the first scan comes 5 s after connecting";
}

// An hour of IDLE on a server that says "still here" every 120 s (or never), at different moments
// against the checks: the watcher is driven as its loop drives it, waking for what falls due or for the
// server's line. Checks stay at most 60 s apart and scans 150 to 210 s apart, the connection leaves IDLE
// once a minute (scans ride on checks), and a keepalive in the second half of a check's interval brings
// the check forward so that later keepalives fall on checks.
TEST_F(WatchRhythmTest, OverAnHourTheConnectionLeavesIdleAboutOnceAMinute) {
    struct Case {
        int keepaliveAt;  // first keepalive, seconds after connecting; 0: none
        int maxWakes;
    } cases[] = {{0, 61}, {45, 62}, {95, 62}, {31, 62}, {10, 91}};
    for (const Case& c : cases) {
        SCOPED_TRACE("keepalive at " + std::to_string(c.keepaliveAt));
        rhythm = WatchRhythm(WatchTimings{}, true);
        rhythm.start(t0, 5);
        const Clock::time_point end = t0 + std::chrono::hours(1);
        Clock::time_point keepalive = c.keepaliveAt ? t0 + c.keepaliveAt * kSec : Clock::time_point::max();
        Clock::time_point lastCheck = t0, lastScan = t0;
        int wakes = 0, leaves = 0, scans = 0;
        double longestCheckGap = 0, shortestScanGap = 1e9, longestScanGap = 0;
        for (;;) {
            const bool heard = keepalive <= rhythm.nextDue(true);
            const Clock::time_point now = heard ? keepalive : rhythm.nextDue(true);
            if (now >= end) break;
            if (heard) keepalive += 120 * kSec;
            ++wakes;
            const WatchRhythm::Step step = rhythm.step(now, heard);
            if (!step.any()) continue;
            ++leaves;
            if (step.check) {
                longestCheckGap = std::max(longestCheckGap, at(now) - at(lastCheck));
                lastCheck = now;
                rhythm.checked(now);
            }
            if (step.scan) {
                if (scans++ > 0) {
                    shortestScanGap = std::min(shortestScanGap, at(now) - at(lastScan));
                    longestScanGap = std::max(longestScanGap, at(now) - at(lastScan));
                }
                lastScan = now;
                rhythm.scanned(now);
            }
            // A check takes a moment; IDLE starts again a little later than the check began.
            rhythm.idling(now + std::chrono::milliseconds(3));
        }
        EXPECT_LE(longestCheckGap, 60);
        EXPECT_GE(shortestScanGap, 150);
        EXPECT_LE(longestScanGap, 210);
        EXPECT_GE(scans, 19);
        EXPECT_LE(leaves, 62);
        EXPECT_LE(wakes, c.maxWakes);
    }
}

TEST(UntaggedLinesTest, NewMailAndChangesAreTheThirdWordOfAnUntaggedLine) {
    EXPECT_TRUE(isNewMailLine("* 12 exists"));
    EXPECT_TRUE(isNewMailLine("*   3    RECENT"));
    EXPECT_TRUE(isNewMailLine("* 4 EXISTS extra words"));
    EXPECT_FALSE(isNewMailLine("* OK [UIDNEXT 5] Predicted next UID"));
    EXPECT_FALSE(isNewMailLine("+ idling"));
    EXPECT_FALSE(isNewMailLine("A7 OK EXISTS"));
    EXPECT_FALSE(isNewMailLine("* EXISTS"));
    EXPECT_FALSE(isNewMailLine(""));
    EXPECT_FALSE(isNewMailLine("* 12 FETCH (FLAGS (\\Seen))"));
    EXPECT_TRUE(isChangeLine("* 12 fetch (FLAGS (\\Seen))"));
    EXPECT_TRUE(isChangeLine("* 3 EXPUNGE"));
    EXPECT_FALSE(isChangeLine("* 12 EXISTS"));
}

class WatcherLifeTest : public test::StoreTest {
protected:
    WatcherLifeTest() {
        // Nothing listens there: every connection is refused at once.
        account.email = "nobody@example.test";
        account.imapHost = "127.0.0.1";
        account.imapPort = test::freeFixedPorts(1).at(0);
        account.imapSecurity = kSecurityNone;
        account.username = "nobody";
        account.password = "pw";
        account.id = store->saveAccount(account);
    }

    Account account;
    test::WatchRecorder recorder;
};

TEST_F(WatcherLifeTest, NeverStartedItIsDownAndEndsAtOnce) {
    const auto start = Clock::now();
    {
        Watcher watcher(*store, account, recorder.sink());
        EXPECT_EQ(watcher.status(), "down");
        EXPECT_EQ(watcher.lastError(), "");
        watcher.wake();
    }
    EXPECT_LT(test::secondsSince(start), 0.5);
    EXPECT_EQ(recorder.size(), 0u);
}

TEST_F(WatcherLifeTest, AFailureBacksOffAWakeRetriesAtOnceAndTheNextWaitIsLonger) {
    Watcher watcher(*store, account, recorder.sink());
    watcher.start();
    const std::optional<WatchEvent> first = recorder.waitForKind(WatchEvent::failed, 10000);
    ASSERT_TRUE(first);
    EXPECT_THAT(first->text, HasSubstr("Can't connect to 127.0.0.1"));
    EXPECT_EQ(first->count, 20);
    EXPECT_EQ(first->account, account.id);
    EXPECT_TRUE(test::waitUntil(2000, [&] { return watcher.status() == "down"; }));
    EXPECT_EQ(watcher.lastError(), first->text);
    watcher.start();  // running already: nothing happens
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(recorder.size(), 1u) << "nothing is tried again before the delay or a wake";

    const auto woken = Clock::now();
    watcher.wake();
    const std::optional<WatchEvent> second = recorder.waitForKind(WatchEvent::failed, 10000, 1);
    ASSERT_TRUE(second);
    EXPECT_LT(test::secondsSince(woken), 1.5);
    EXPECT_EQ(second->count, 40) << "the wake keeps the count of failures in a row";

    const auto stopping = Clock::now();
    watcher.stop();
    EXPECT_LT(test::secondsSince(stopping), 1.5);
    EXPECT_EQ(watcher.status(), "down");
    // A new start is a new run: the count begins again.
    watcher.start();
    const std::optional<WatchEvent> third = recorder.waitForKind(WatchEvent::failed, 10000, 2);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->count, 20);
    std::vector<std::string> kinds;
    for (const WatchEvent& event : recorder.events()) kinds.push_back(std::to_string(event.kind));
    EXPECT_THAT(kinds, testing::ElementsAre("1", "1", "1"));
}

TEST_F(WatcherLifeTest, WithoutACallbackEveryStepStillRuns) {
    Watcher watcher(*store, account, nullptr);
    watcher.start();
    EXPECT_TRUE(test::waitUntil(10000, [&] { return !watcher.lastError().empty(); }));
    EXPECT_EQ(watcher.status(), "down");
}

TEST_F(WatcherLifeTest, AThrowingCallbackNeverEndsTheWatcher) {
    std::atomic<int> calls{0};
    Watcher watcher(*store, account, [&](const WatchEvent&) {
        ++calls;
        throw std::runtime_error("the window is gone");
    });
    watcher.start();
    EXPECT_TRUE(test::waitUntil(10000, [&] { return calls.load() == 1; }));
    watcher.wake();
    EXPECT_TRUE(test::waitUntil(10000, [&] { return calls.load() == 2; }));
}

// A server mailbox on a PC that holds no link: told once, then no more until woken.
TEST_F(WatcherLifeTest, WithoutAServerLinkItIsToldOnceAndWaitsForAWake) {
    Account server = account;
    server.id = 0;
    server.kind = "server";
    server.remoteId = 1;
    server.id = store->saveAccount(server);
    Watcher watcher(*store, server, recorder.sink());
    watcher.start();
    const std::optional<WatchEvent> told = recorder.waitForKind(WatchEvent::unlinked, 10000);
    ASSERT_TRUE(told);
    EXPECT_EQ(told->text, "This PC isn't linked to a Kivo server");
    EXPECT_EQ(watcher.status(), "down");
    EXPECT_EQ(watcher.lastError(), told->text);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(recorder.size(), 1u);
    watcher.wake();
    EXPECT_TRUE(recorder.waitForKind(WatchEvent::unlinked, 5000, 1));
}

TEST_F(WatcherLifeTest, RetiredWatchersEndOnTheirOwnThreadsAndAreJoinedTogether) {
    RetiredWorkers retired;
    for (int i = 0; i < 3; ++i) {
        auto watcher = std::make_unique<Watcher>(*store, account, recorder.sink());
        watcher->start();
        retired.retire(std::move(watcher));
    }
    retired.retire(std::unique_ptr<Watcher>());
    retired.joinAll();
    EXPECT_EQ(retired.running(), 0u);
    const size_t seen = recorder.size();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(recorder.size(), seen) << "nothing runs after the join";
}

}  // namespace
}  // namespace kivo
