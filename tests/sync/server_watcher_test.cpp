// The watcher of a server mailbox against the Kivo server double, with short timings: the long poll's
// cursor, push on and off, changes of other mailboxes, a reset, the server out of reach, an unlinked PC,
// body downloads and the prune; and a watcher retired in the middle of a long call while its owner shuts
// down.
#include <gmock/gmock.h>

#include "core/activity_log.h"
#include "store/store.h"
#include "sync/retired_workers.h"
#include "sync/watcher.h"
#include "tests/peers/mail_filler.h"
#include "tests/support/seconds_since.h"
#include "tests/support/wait_until.h"
#include "tests/sync/server_session_fixture.h"
#include "tests/sync/watch_recorder.h"

namespace kivo {
namespace {

using Clock = std::chrono::steady_clock;
using test::KivoServer;
using testing::ElementsAre;
using testing::IsEmpty;

// Polls the server may hold for a second; without push a pause of a second between polls.
WatchTimings quick() {
    // Fields not set here keep their defaults. Tests that need another rhythm change the copy they
    // get before starting the watcher.
    WatchTimings timings;
    timings.waitSec = 1;
    timings.idleCheckSec = 2;
    // The stalled replay test expects its second failure within 2.5 seconds of the first, so a
    // longer pause here would break it.
    timings.transientSec = 1;
    timings.transientMaxSec = 3;
    timings.prefetchGapSec = 1;
    return timings;
}

// Each test starts the watcher itself, after preparing the double. The watcher then works in the
// background and reports to the recorder, so a test takes a mark of the recorder's size first,
// causes a change, and looks at the events after the mark.
class ServerWatcherTest : public test::ServerSessionTest {
protected:
    // Ends the watcher first, while the recorder that takes its events and the base class's server
    // and Store still exist.
    ~ServerWatcherTest() override { watcher.reset(); }

    // Returns without waiting for a connection, which lets a test watch the first attempt fail.
    void start(WatchTimings timings = quick()) {
        watcher = std::make_unique<Watcher>(*store, account, recorder.sink(), timings);
        watcher->start();
    }
    void startConnected(WatchTimings timings = quick()) {
        start(timings);
        // ASSERT leaves this helper and not the test that called it, so after a missed connection
        // the test still runs on.
        ASSERT_TRUE(recorder.waitForKind(WatchEvent::connected, 15000))
            << ::testing::PrintToString(recorder.briefs());
    }
    // The "events" polls sent so far.
    std::vector<test::KivoRecord> polls() { return server.log("events"); }
    // Waits until the server has answered `n` polls.
    bool pollsAnswered(size_t n, int timeoutMs = 10000) {
        // Goes by the number of "events" calls in the double's log, looking again until there are
        // n or the time is up.
        return test::waitUntil(timeoutMs, [&] { return polls().size() >= n; });
    }

    test::WatchRecorder recorder;
    std::unique_ptr<Watcher> watcher;
};

TEST_F(ServerWatcherTest, ConnectingSyncsEveryFolderAndTheCursorFollowsTheReplies) {
    server.addMessage(KivoServer::kMailbox, "INBOX", test::shortMessage("first"));
    server.addMessage(KivoServer::kMailbox, "Archive", test::shortMessage("kept"));
    startConnected();
    // A brief starts with the number of the event's kind: 3 is a synchronised folder, 2 new mail
    // and 0 connected. INBOX comes first so that its mail shows early, the other folders follow by
    // name, and connected closes the list once all are done.
    EXPECT_THAT(recorder.briefs(), ElementsAre("3 INBOX", "2 INBOX reconnect", "3 Archive", "3 Drafts",
                                               "3 Junk", "3 Sent", "3 Trash", "0"));
    EXPECT_EQ(watcher->status(), "idle");
    ASSERT_TRUE(pollsAnswered(2));
    const std::vector<test::KivoRecord> sent = polls();
    // The first poll has no cursor yet and says so with -1; the fallback 0 keeps a missing member
    // from passing.
    EXPECT_EQ(sent[0].args.get("seq").asInt(0), -1);
    EXPECT_EQ(sent[0].args.get("wait").asInt(0), 1);
    // The poll isn't tied to one mailbox, so its answers may also report changes of others, which
    // the watcher has to sort out.
    EXPECT_FALSE(sent[0].args.has("account"));
    // Nothing has changed in the double since connecting, so its present counter is also the one
    // that the first reply carried.
    const int64_t seq = server.with([](test::KivoModel& m) { return m.seq; });
    EXPECT_GT(seq, 0);
    EXPECT_EQ(sent[1].args.get("seq").asInt(-1), seq) << "the first reply's cursor";
    EXPECT_EQ(recorder.briefs().size(), 8u) << "the first reply's changes are not synchronised again";

    // Taken before the message is added, so that an event arriving at once still lies after the
    // mark.
    const size_t mark = recorder.size();
    server.addMessage(KivoServer::kMailbox, "INBOX", test::shortMessage("pushed"));
    const std::optional<WatchEvent> arrived = recorder.waitForKind(WatchEvent::newMail, 10000, mark);
    ASSERT_TRUE(arrived);
    // The text tells how the mail was found: "push" for a poll's answer, "reconnect" for the
    // synchronisation on connecting.
    EXPECT_EQ(arrived->text, "push");
    ASSERT_EQ(arrived->heads.size(), 1u);
    EXPECT_EQ(arrived->heads[0].subject, "pushed");
    server.addMessage(KivoServer::kMailbox, "Archive", test::shortMessage("filed"));
    EXPECT_TRUE(recorder.waitFor([](const WatchEvent& e) { return e.folder == "Archive"; }, 10000, mark));
    EXPECT_EQ(store->heads(account.id, "Archive", 10, 0).size(), 2u);
}

TEST_F(ServerWatcherTest, WithoutPushThePollsPauseAndTheStatusSaysPoll) {
    std::mutex mutex;
    std::vector<Clock::time_point> times;
    // Notes when each poll arrives and returns nothing, which leaves the answer to the double as
    // usual.
    server.setOverride([&](const test::TestRequest& request) -> std::optional<test::TestReply> {
        if (request.query("a") == "events") {
            std::lock_guard lock(mutex);
            times.push_back(Clock::now());
        }
        return std::nullopt;
    });
    // Switched off before the start, so that no poll of this watcher is held by the server at
    // first.
    server.with([](test::KivoModel& m) { return m.push = false; });
    // No INBOX check falls due by itself while the test runs: the one after the wake is the wake's.
    WatchTimings timings = quick();
    timings.serverCheckSec = 3600;
    startConnected(timings);
    ASSERT_TRUE(pollsAnswered(3));
    EXPECT_EQ(watcher->status(), "poll");
    {
        std::lock_guard lock(mutex);
        // Measured between the second and the third poll, leaving out the first one, which fetches
        // the cursor. The bound is a little under the one-second pause to allow for timing jitter.
        EXPECT_GE(std::chrono::duration<double>(times[2] - times[1]).count(), 0.9) << "a second's pause";
    }
    // Push can come and go while connected: the status follows the server's answers without a new
    // connection.
    server.with([](test::KivoModel& m) { return m.push = true; });
    EXPECT_TRUE(test::waitUntil(5000, [&] { return watcher->status() == "idle"; }));
    // A wake cuts the pause short and the INBOX check of that pass is due.
    server.with([](test::KivoModel& m) { return m.push = false; });
    EXPECT_TRUE(test::waitUntil(5000, [&] { return watcher->status() == "poll"; }));
    const size_t sentBefore = server.log("sync").size();
    watcher->wake();
    EXPECT_TRUE(test::waitUntil(10000, [&] { return server.log("sync").size() > sentBefore; }));
}

TEST_F(ServerWatcherTest, AnotherMailboxsChangesAreLeftAlone) {
    const int64_t bob = server.addMailbox("bob@example.test");
    startConnected();
    ASSERT_TRUE(pollsAnswered(1));
    const size_t mark = recorder.size();
    const size_t syncs = server.log("sync").size();
    server.addMessage(bob, "INBOX", test::shortMessage("for bob"));
    server.addMessage(bob, "Archive", test::shortMessage("for bob too"));
    // With one poll answered before, three mean that the watcher has gone on polling since Bob's
    // mail arrived.
    ASSERT_TRUE(pollsAnswered(3));
    // Proving that nothing happens takes a wait: a wrongly started synchronisation gets half a
    // second to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_THAT(recorder.briefs(mark), IsEmpty());
    // The recorder alone isn't enough, since a synchronisation without an event would still have
    // sent its request.
    EXPECT_EQ(server.log("sync").size(), syncs);
}

TEST_F(ServerWatcherTest, AResetSynchronisesEveryFolderInFull) {
    startConnected();
    ASSERT_TRUE(pollsAnswered(1));
    const size_t mark = recorder.size();
    const size_t syncs = server.log("sync").size();
    server.with([](test::KivoModel& m) { return m.resetPending = true; });
    // Trash is the last folder in the order, so its event means that the whole round is done.
    ASSERT_TRUE(recorder.waitFor([](const WatchEvent& e) { return e.folder == "Trash"; }, 10000, mark));
    // INBOX has no event here because it brought nothing new, yet it was synchronised too; the
    // requests checked below show it in first place.
    EXPECT_THAT(recorder.briefs(mark), ElementsAre("3 Archive", "3 Drafts", "3 Junk", "3 Sent", "3 Trash"));
    const std::vector<test::KivoRecord> sent = server.log("sync");
    std::vector<std::string> folders;
    // Starts at the count taken before the reset, which leaves out the requests made on
    // connecting.
    for (size_t i = syncs; i < sent.size(); ++i) {
        EXPECT_FALSE(sent[i].args.get("quick").asBool(false)) << "in full";
        folders.push_back(sent[i].args.get("folder").asString());
    }
    EXPECT_THAT(folders, ElementsAre("INBOX", "Archive", "Drafts", "Junk", "Sent", "Trash"));
}

TEST_F(ServerWatcherTest, AFailedFullInboxSyncIsLoggedAndAQuickOneRunsInstead) {
    // The first full INBOX synchronisation after connecting meets a server that is overloaded.
    std::atomic<bool> armed{false};
    std::atomic<bool> refused{false};
    std::atomic<size_t> syncsBefore{0};
    Clock::time_point refusedAt;
    // Refuses exactly one request: once armed, the first sync that names INBOX and isn't quick.
    // Everything else gets the double's usual answer.
    server.setOverride([&](const test::TestRequest& request) -> std::optional<test::TestReply> {
        if (!armed.load() || refused.load() || request.query("a") != "sync" ||
            request.body.find("\"quick\":true") != std::string::npos ||
            request.body.find("\"INBOX\"") == std::string::npos)
            return std::nullopt;
        // A request answered here doesn't reach the double's log, so this count is also the index
        // of the first sync logged after the refusal.
        syncsBefore = server.log("sync").size();
        refusedAt = Clock::now();
        // Set last. The test reads refusedAt and syncsBefore once it sees this flag, and refusedAt
        // is a plain variable that relies on the atomic store after it.
        refused = true;
        return test::TestReply::json(503, R"({"ok":false,"error":"Busy"})");
    });
    server.addMessage(KivoServer::kMailbox, "INBOX",
                      test::shortMessage("held"));  // the quick form needs rows
    WatchTimings timings = quick();
    // INBOX is checked every second, and the full form falls due after three. The retry after a
    // refusal comes sooner than the next regular full round, at two seconds.
    timings.serverCheckSec = 1;
    timings.firstFullSyncSec = 3;
    timings.fullSyncSec = 3;
    timings.fullSyncRetrySec = 2;
    startConnected(timings);
    // Armed after connecting, so that the synchronisations of the connection itself can't be the
    // ones refused.
    armed = true;
    ASSERT_TRUE(test::waitUntil(10000, [&] { return refused.load(); }));
    // The same pass goes on with a quick synchronisation of INBOX; the next full one comes two seconds on.
    ASSERT_TRUE(test::waitUntil(10000, [&] { return server.log("sync").size() > syncsBefore + 1; }));
    const std::vector<test::KivoRecord> after = server.log("sync");
    EXPECT_EQ(after[syncsBefore].args.get("folder").asString(), "INBOX");
    EXPECT_TRUE(after[syncsBefore].args.get("quick").asBool(false));
    bool logged = false;
    for (const LogEvent& event : recentEvents())
        logged = logged || event.msg.starts_with("full INBOX sync failed, retrying in 2 min: ");
    EXPECT_TRUE(logged);
    // Quick checks may run in between, so this waits until the latest sync is a full one.
    ASSERT_TRUE(test::waitUntil(10000, [&] {
        const std::vector<test::KivoRecord> sent = server.log("sync");
        return sent.size() > syncsBefore + 1 && !sent.back().args.get("quick").asBool(false);
    }));
    // The retry is set to two seconds; 1.5 leaves slack and still rules out an immediate second
    // try.
    EXPECT_GE(test::secondsSince(refusedAt), 1.5);
    for (const std::string& event : recorder.briefs())
        EXPECT_NE(event[0], '1') << "no failure: the cycle went on";
}

TEST_F(ServerWatcherTest, AStalledReplayShowsWhatIsOnThisPcAndRetriesQuickly) {
    Json args = Json::object();
    args.set("account", KivoServer::kMailbox);
    args.set("folder", "INBOX");
    args.set("uids", Json::array().push(1));
    args.set("flag", "seen");
    args.set("value", true);
    // Queued before the start: a waiting change is sent ahead of any synchronisation, so the
    // refused "flag" call stops the very first attempt to connect.
    store->queueOp(account.id, "0123456789abcdef01234567", "flag", args.dump());
    server.fault("flag", test::KivoFault::Unavailable, KivoServer::kForever);
    start();
    const std::optional<WatchEvent> first = recorder.waitForKind(WatchEvent::failed, 10000);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text, "The server can't be reached \xE2\x80\x94 showing what's on this PC");
    EXPECT_EQ(first->count, 1);
    EXPECT_EQ(watcher->lastError(), first->text);
    const auto failedAt = Clock::now();
    // The search starts at event 1, past the first failure, which is event 0 because nothing was
    // reported before it.
    const std::optional<WatchEvent> second = recorder.waitForKind(WatchEvent::failed, 10000, 1);
    ASSERT_TRUE(second);
    EXPECT_LT(test::secondsSince(failedAt), 2.5);
    // The count goes up with each failure in a row.
    EXPECT_EQ(second->count, 2);
    EXPECT_EQ(watcher->status(), "down");

    server.clearFaults();
    // The wake cuts the retry pause short. The connection then gets through the queue first, which
    // is why no change is left and the last error is cleared.
    watcher->wake();
    ASSERT_TRUE(recorder.waitForKind(WatchEvent::connected, 10000));
    EXPECT_EQ(store->opCount(account.id), 0);
    EXPECT_EQ(watcher->lastError(), "");
}

TEST_F(ServerWatcherTest, AnUnlinkedPcIsToldOnceAndAsksNothingUntilWoken) {
    startConnected();
    ASSERT_TRUE(pollsAnswered(1));
    server.fault("events", test::KivoFault::Unlinked);
    // The poll already held by the server began before the fault. The message ends it, and a poll
    // after it meets the fault.
    server.addMessage(KivoServer::kMailbox, "INBOX", test::shortMessage("wakes the held poll"));
    const std::optional<WatchEvent> told = recorder.waitForKind(WatchEvent::unlinked, 10000);
    ASSERT_TRUE(told);
    EXPECT_EQ(told->text, "This PC was unlinked from the server");
    EXPECT_EQ(watcher->status(), "down");
    EXPECT_EQ(watcher->lastError(), told->text);
    const size_t requests = server.log().size();
    // Longer than the one-second pause after a transient failure, so a watcher that treated this
    // as such a failure would have asked again by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(server.log().size(), requests) << "silence until woken";

    const size_t mark = recorder.size();
    // The fault isn't cleared first: it was used up by one call, so the woken watcher finds a
    // server that accepts it again.
    watcher->wake();
    ASSERT_TRUE(recorder.waitForKind(WatchEvent::connected, 10000, mark));
    EXPECT_EQ(watcher->status(), "idle");
}

TEST_F(ServerWatcherTest, BodiesComeInBatchesOfAtMostAHundred) {
    for (int i = 0; i < 230; ++i)
        server.addMessage(KivoServer::kMailbox, "INBOX", test::shortMessage("m" + std::to_string(i)));
    startConnected();
    // Counts the INBOX rows whose body is cached. The uidvalidity is read anew on every call
    // because it isn't known before the first synchronisation.
    const auto stored = [&] {
        int n = 0;
        const uint64_t uv = store->folderState(account.id, "INBOX").uidvalidity;
        for (uint64_t uid : store->uidsFrom(account.id, "INBOX", 0))
            n += store->hasBody(account.id, "INBOX", uv, uid);
        return n;
    };
    ASSERT_TRUE(test::waitUntil(20000, [&] { return stored() == 230; })) << stored();
    size_t most = 0;
    for (const test::KivoRecord& call : server.log("raw"))
        most = std::max(most, call.args.get("uids").size());
    // Without this, requests that named no UIDs at all would satisfy the upper limit.
    EXPECT_GT(most, 0u);
    EXPECT_LE(most, 100u);
    // 230 bodies at a hundred each need at least three requests, 100, 100 and 30; smaller batches
    // are allowed.
    EXPECT_GE(server.log("raw").size(), 3u);
}

TEST_F(ServerWatcherTest, TheCacheIsPrunedAtTheFirstPassAndThenAfterItsInterval) {
    // Rows of a folder the server doesn't list: only the prune removes them.
    MsgHead old = test::StoreTest::head(9001);
    // 400 days back, old enough for the prune to remove it.
    old.date = std::time(nullptr) - 400 * 86400;
    store->saveHeads(account.id, "Old mail", {old});
    WatchTimings timings = quick();
    timings.pruneSec = 3;
    startConnected(timings);
    // Looks from UID 9000 up, where this test's two rows, 9001 and 9002, lie.
    EXPECT_TRUE(test::waitUntil(5000, [&] { return store->uidsFrom(account.id, "Old mail", 9000).empty(); }));
    old.uid = 9002;
    store->saveHeads(account.id, "Old mail", {old});
    const auto saved = Clock::now();
    ASSERT_TRUE(
        test::waitUntil(10000, [&] { return store->uidsFrom(account.id, "Old mail", 9000).empty(); }));
    // Less than the three seconds of the interval, because that runs from the first prune, which
    // came somewhat before this row was saved.
    EXPECT_GT(test::secondsSince(saved), 1.5) << "not before the interval";
}

// The owner (the main window) retires a watcher while its poll hangs in the server, then shuts down: the
// watcher gives the call up, the join waits for it, and after it nothing touches the owner's sink or the
// Store.
TEST(RetiredServerWatcherTest, NeverTouchesTheStoreOrItsSinkAfterTheOwnerShutDown) {
    // Built by hand instead of from the fixture, because here the Store belongs to the owner and
    // has to close in the middle of the test, while the server still runs.
    test::TempDir dir("kivo-retired");
    setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
    test::TestCa::get().trust();
    test::KivoServerOptions options;
    // Far longer than the 1.5 seconds allowed for the join below: a watcher that waited for the
    // answer would miss that limit clearly.
    options.stallMs = 8000;
    KivoServer server(options);
    // Members are destroyed in reverse order, so the retired workers would go before the Store
    // they use, even if the test left early.
    struct Owner {
        std::unique_ptr<Store> store;
        std::atomic<bool> gone{false};
        std::atomic<int> lateEvents{0};
        std::atomic<int> events{0};
        RetiredWorkers retired;
    };
    auto owner = std::make_unique<Owner>();
    owner->store = std::make_unique<Store>(dir.file("kivo.sqlite"));
    saveServerLink(*owner->store, {server.url(), server.issueKey("test PC")});
    Account account;
    account.email = "alice@example.test";
    account.kind = "server";
    account.remoteId = KivoServer::kMailbox;
    account.id = owner->store->saveAccount(account);
    // The sink keeps this plain pointer, so the owner has to stay alive until the watcher's thread
    // has been joined.
    Owner* self = owner.get();
    auto watcher = std::make_unique<Watcher>(
        *owner->store, account,
        [self](const WatchEvent&) {
            // Counts events that arrive after the shutdown, which the test expects to stay at
            // zero.
            if (self->gone.load()) ++self->lateEvents;
            ++self->events;
        },
        quick());
    watcher->start();
    ASSERT_TRUE(
        test::waitUntil(10000, [&] { return watcher->status() == "idle" && !server.log("events").empty(); }));
    // The fault is set before the message arrives: the message releases the poll held now, and the
    // one after it must find the stall in place.
    server.fault("events", test::KivoFault::Stall);
    server.addMessage(KivoServer::kMailbox, "INBOX", test::shortMessage("wakes the held poll"));
    // The next poll is answered late: the watcher sits in the call.
    ASSERT_TRUE(test::waitUntil(10000, [&] {
        for (const test::KivoRecord& record : server.log("events"))
            if (record.fault == "stall") return true;
        return false;
    }));
    const auto retiring = Clock::now();
    // Hands the watcher over together with the duty to join its thread; the local pointer is empty
    // afterwards.
    owner->retired.retire(std::move(watcher));
    EXPECT_LT(test::secondsSince(retiring), 0.2) << "retiring never waits";
    // (The stop cuts the held call at once, so the retired watcher may already have ended here.)
    EXPECT_LE(owner->retired.running(), 1u);

    // Shutting down: the retired watchers are joined, then the Store closes. The watcher gives up its
    // call at once, long before the server would answer.
    const auto joining = Clock::now();
    // Must come before the Store closes, since a watcher still running could be using it.
    owner->retired.joinAll();
    EXPECT_LT(test::secondsSince(joining), 1.5);
    // Raised after the join, so events delivered while the watcher was winding down don't count as
    // late.
    owner->gone.store(true);
    owner->store.reset();
    // Read while the owner still exists; the counter goes with it on the next line.
    EXPECT_EQ(owner->lateEvents.load(), 0);
    owner.reset();
}

}  // namespace
}  // namespace kivo
