// The watcher of an IMAP mailbox against Dovecot, with short timings: what it reports when it connects,
// new mail pushed through IDLE, changes made by another client, the counters of other folders, polling
// where the server has no IDLE, and failures (outage, wrong password, BYE) with their back-off.
#include <gmock/gmock.h>
#include <signal.h>

#include "sync/watcher.h"
#include "tests/support/seconds_since.h"
#include "tests/sync/imap_mailbox_fixture.h"
#include "tests/sync/watch_recorder.h"

namespace kivo {
namespace {

using Clock = std::chrono::steady_clock;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// No INBOX check and no counter scan falls due while a test runs, however slowly: what comes after
// connecting is what the test caused (a push, a change made elsewhere) and nothing else.
WatchTimings quiet() {
    WatchTimings timings;
    // An hour is far beyond the longest wait in these tests, 15 seconds.
    timings.idleCheckSec = timings.pollCheckSec = timings.firstScanSec = timings.scanSec = 3600;
    return timings;
}

std::vector<std::string> subjects(const std::vector<MsgHead>& heads) {
    std::vector<std::string> out;
    for (const MsgHead& head : heads) out.push_back(head.subject);
    return out;
}

// The watcher works on a thread of its own and its events end up in the recorder, which the tests
// wait on. A mark is the recorder's size before a change is made; waits and briefs given that mark
// look only at what came later. A brief begins with the event's kind: 0 connected, 2 new mail, 3
// folder changed, 4 mail filed by a rule, 6 a rule that failed.
class WatcherOnDovecot : public test::ImapMailboxTest {
protected:
    explicit WatcherOnDovecot(test::ImapServer server) { useServer(server); }
    // Ends the watcher while the store of the base class, which it works on, still exists.
    ~WatcherOnDovecot() override { watcher.reset(); }

    void start(WatchTimings timings = {}) {
        // The account is handed over as it stands now, so a changed password has to be loaded into
        // it before. A test that starts a second watcher resets the first one beforehand, because
        // the new one is built before the assignment destroys the old one.
        watcher = std::make_unique<Watcher>(*store, account, recorder.sink(), timings);
        watcher->start();
    }
    // Started, and through its first INBOX synchronisation.
    void startConnected(WatchTimings timings = {}) {
        start(timings);
        // The connected event closes the series that connecting reports, so a mark taken after
        // this call leaves that whole series out.
        ASSERT_TRUE(recorder.waitForKind(WatchEvent::connected, 15000))
            << ::testing::PrintToString(recorder.briefs());
    }
    uint64_t deliver(const std::string& subject, const std::string& folder = "INBOX") {
        // The mail is put in place with APPEND on the second connection, so no mail transport is
        // involved. The result is the message's UID.
        return other().append(folder, test::shortMessage(subject), {});
    }
    // The rule looks for the value in the subject. It is saved even if the folder does not exist,
    // which the test of a failing rule depends on.
    Rule ruleInto(const std::string& value, const std::string& folder) {
        Rule rule;
        rule.accountId = account.id;
        rule.field = "subject";
        rule.value = value;
        rule.folder = folder;
        rule.id = store->saveRule(rule);
        return rule;
    }

    // Declared before the watcher and so destroyed after it, as the watcher reports into its sink.
    test::WatchRecorder recorder;
    std::unique_ptr<Watcher> watcher;
};

class ImapWatcherTest : public WatcherOnDovecot {
protected:
    ImapWatcherTest() : WatcherOnDovecot(test::ImapServer::Full) {}
};

TEST_F(ImapWatcherTest, ConnectingReportsInOrderThenNewMailArrivesByPush) {
    deliver("hello 1");
    deliver("sort me");
    deliver("hello 3");
    ruleInto("sort me", "Archive");
    startConnected(quiet());
    // Rules run before anything is announced: Archive changes and one mail is filed there, then
    // INBOX is reported with what is left, and connected comes last.
    EXPECT_THAT(recorder.briefs(),
                ElementsAre("3 Archive", "4 1 -> Archive", "3 INBOX", "2 INBOX reconnect", "0"));
    const std::vector<WatchEvent> first = recorder.events();
    EXPECT_EQ(first[1].count, 1);
    // Entry 3 is the new mail event. Its heads run from newest to oldest, and the mail that the
    // rule filed is missing from them.
    EXPECT_THAT(subjects(first[3].heads), ElementsAre("hello 3", "hello 1"));
    EXPECT_EQ(watcher->status(), "idle");
    EXPECT_EQ(watcher->lastError(), "");
    EXPECT_EQ(onServer("Archive"), 1u);

    // No check falls due for an hour: the mail can only arrive by the server's word during IDLE.
    const size_t mark = recorder.size();
    deliver("arrived now");
    const std::optional<WatchEvent> arrived = recorder.waitForKind(WatchEvent::newMail, 10000, mark);
    ASSERT_TRUE(arrived);
    EXPECT_EQ(arrived->text, "push");
    EXPECT_EQ(arrived->folder, "INBOX");
    EXPECT_THAT(subjects(arrived->heads), ElementsAre("arrived now"));
    // By the time new mail is announced its row is already in the store, so a receiver of the
    // event can read it there.
    EXPECT_EQ(store->heads(account.id, "INBOX", 1, 0).at(0).subject, "arrived now");
    EXPECT_THAT(recorder.briefs(mark), ElementsAre("3 INBOX", "2 INBOX push"));
}

TEST_F(ImapWatcherTest, AFlagChangedElsewhereOnlyChangesTheFolder) {
    const uint64_t uid = deliver("to be flagged");
    startConnected(quiet());
    const size_t mark = recorder.size();
    other().select("INBOX", false, true);
    other().storeFlags({uid}, "+FLAGS", {"\\Flagged"});
    ASSERT_TRUE(recorder.waitForKind(WatchEvent::folderChanged, 10000, mark));
    // The INBOX check that a push sets off finds no new UID here, so there is a folder change and
    // no new mail event.
    EXPECT_THAT(recorder.briefs(mark), ElementsAre("3 INBOX"));
    EXPECT_TRUE(store->heads(account.id, "INBOX", 1, 0).at(0).flagged);
}

TEST_F(ImapWatcherTest, MailInAnotherFolderShowsAtTheNextScan) {
    WatchTimings timings;
    timings.firstScanSec = 1;
    timings.scanSec = 2;
    startConnected(timings);
    const size_t mark = recorder.size();
    deliver("filed elsewhere 1", "Archive");
    deliver("filed elsewhere 2", "Archive");
    const std::optional<WatchEvent> seen = recorder.waitFor(
        [](const WatchEvent& event) {
            return event.kind == WatchEvent::folderChanged && event.folder == "Archive";
        },
        10000, mark);
    ASSERT_TRUE(seen);
    // A scan can fall between the two deliveries and report Archive with one message. The event
    // alone therefore does not prove the final count, which is waited for.
    EXPECT_TRUE(
        test::waitUntil(3000, [&] { return store->folderState(account.id, "Archive").messages == 2; }));
    EXPECT_EQ(store->folderState(account.id, "Archive").unseen, 2u);
    EXPECT_THAT(storedUids("Archive"), IsEmpty()) << "the scan writes counters only";
    // Longer than the 2 seconds between scans, so that at least one more scan can run and show
    // whether it reports folders that did not change.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    for (const std::string& event : recorder.briefs(mark))
        EXPECT_EQ(event, "3 Archive") << "only the changed one";
}

TEST_F(ImapWatcherTest, AFailingRuleIsToldAndTheMailStillAnnounced) {
    const Rule broken = ruleInto("invoice", "Folder that is gone");
    startConnected(quiet());
    const size_t mark = recorder.size();
    deliver("invoice 7");
    ASSERT_TRUE(recorder.waitForKind(WatchEvent::newMail, 10000, mark));
    const std::vector<std::string> events = recorder.briefs(mark);
    // The failure is told first, then the mail takes the usual way: it stays in INBOX and is
    // announced there.
    ASSERT_EQ(events.size(), 3u) << ::testing::PrintToString(events);
    EXPECT_THAT(events[0], HasSubstr("6 The mail rule subject contains \"invoice\" failed: "));
    EXPECT_THAT(events[0], HasSubstr("Folder that is gone"));
    EXPECT_EQ(events[1], "3 INBOX");
    EXPECT_EQ(events[2], "2 INBOX push");
}

// A check for mail on a lane (F5) may store new INBOX mail before the watcher sees it: the rules still
// run on it, and it is announced, once.
TEST_F(ImapWatcherTest, MailACheckStoredFirstStillGoesThroughTheRulesOnce) {
    ruleInto("sort me", "Archive");
    // This first reading of the empty INBOX makes the two messages below arrivals in a folder
    // already known, not part of its first filling.
    session->syncFolder("INBOX", 200, false);  // read before, while empty
    deliver("sort me");
    deliver("plain");
    // Both rows are in the store before the watcher starts, so its own synchronisation cannot find
    // them new. It has to go by the arrivals noted in the store, the list that must be empty at
    // the end.
    EXPECT_THAT(session->syncFolder("INBOX", 200, false), testing::SizeIs(2));
    startConnected(quiet());
    EXPECT_THAT(recorder.briefs(),
                ElementsAre("3 Archive", "4 1 -> Archive", "3 INBOX", "2 INBOX reconnect", "0"));
    EXPECT_THAT(subjects(recorder.events()[3].heads), ElementsAre("plain"));
    EXPECT_EQ(onServer("Archive"), 1u);
    EXPECT_THAT(store->arrivedUids(account.id, "INBOX"), IsEmpty()) << "handled once";

    watcher.reset();
    const size_t mark = recorder.size();
    // A second watcher on the same store stands for a restart of the program: with no arrivals
    // left and INBOX unchanged, only connected is reported.
    start(quiet());
    ASSERT_TRUE(recorder.waitForKind(WatchEvent::connected, 15000, mark));
    EXPECT_THAT(recorder.briefs(mark), ElementsAre("0")) << "nothing announced twice";
}

// Another program renumbered INBOX (a new UIDVALIDITY): its messages are read again, but they are no new
// mail: nothing is announced and no rule files them.
TEST_F(ImapWatcherTest, AFolderReadAgainAfterANewUidValidityIsNoNewMail) {
    deliver("sort me later");
    deliver("keep");
    startConnected(quiet());
    // The rule is added after the first watcher has dealt with both messages. If the second
    // reading counted as new mail, "sort me later" would now be moved to Archive.
    ruleInto("sort me", "Archive");
    // Stopped before the change, so that the next watcher meets the new UIDVALIDITY when it
    // connects.
    watcher.reset();
    const uint64_t validity = figure("uidvalidity", "INBOX") + 10;
    peers->doveadm(
        {"mailbox", "update", "-u", user.name, "--uid-validity", std::to_string(validity), "INBOX"});
    const size_t mark = recorder.size();
    start(quiet());
    ASSERT_TRUE(recorder.waitForKind(WatchEvent::connected, 15000, mark));
    // INBOX is reported as changed, but neither a "2" for new mail nor a "4" for a filed one
    // follows.
    EXPECT_THAT(recorder.briefs(mark), ElementsAre("3 INBOX", "0"));
    EXPECT_EQ(store->folderState(account.id, "INBOX").uidvalidity, validity);
    EXPECT_THAT(storedUids("INBOX"), testing::SizeIs(2));
    EXPECT_EQ(onServer("Archive"), 0u);
}

TEST_F(ImapWatcherTest, AWrongPasswordBacksOffAsASignInRefusal) {
    store->setPassword(account.id, "not the password");
    // The watcher gets the account as a value from here, so the new password has to be read back
    // from the store.
    account = *store->account(account.id);
    // Not startConnected(), which would wait for a connection that this password cannot give.
    start();
    const std::optional<WatchEvent> refused = recorder.waitForKind(WatchEvent::failed, 15000);
    ASSERT_TRUE(refused);
    EXPECT_THAT(refused->text, HasSubstr("AUTHENTICATIONFAILED"));
    // A refused sign-in starts with a wait of 600, where a lost connection starts with 20.
    EXPECT_EQ(refused->count, 600);
    EXPECT_EQ(watcher->status(), "down");
    EXPECT_EQ(watcher->lastError(), refused->text);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(recorder.size(), 1u) << "no new attempt during the back-off";
    watcher->wake();
    // The search starts at index 1, as index 0 is the first refusal.
    const std::optional<WatchEvent> again = recorder.waitForKind(WatchEvent::failed, 15000, 1);
    ASSERT_TRUE(again);
    // wake() ends the current wait but does not forget the failure before it, so the next wait
    // doubles from 600 to 1200.
    EXPECT_EQ(again->count, 1200);
}

TEST_F(ImapWatcherTest, AByeEndsTheConnectionAndAWakeReconnects) {
    startConnected();
    const size_t mark = recorder.size();
    peers->doveadm({"kick", user.name});
    const std::optional<WatchEvent> bye = recorder.waitForKind(WatchEvent::failed, 10000, mark);
    ASSERT_TRUE(bye);
    EXPECT_EQ(bye->text, "server said BYE");
    EXPECT_EQ(bye->count, 20) << "the first failure after a connection";
    EXPECT_EQ(watcher->lastError(), "server said BYE");
    EXPECT_EQ(watcher->status(), "down");
    watcher->wake();
    ASSERT_TRUE(recorder.waitForKind(WatchEvent::connected, 10000, mark));
    // A successful connection clears the error that the BYE left.
    EXPECT_EQ(watcher->lastError(), "");
    EXPECT_EQ(watcher->status(), "idle");
}

TEST_F(ImapWatcherTest, StoppingEndsTheThreadWithinASecond) {
    startConnected();
    // Gives the watcher time to settle into its wait for the server, which is the state that
    // stop() has to break off.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto asked = Clock::now();
    watcher->stop();
    EXPECT_LT(test::secondsSince(asked), 1.5);
    EXPECT_EQ(watcher->status(), "down");
}

// A server that stops answering in the middle of a command: the watcher's stop gives the wait up.
TEST_F(ImapWatcherTest, StoppingDoesNotWaitForAServerThatStoppedAnswering) {
    startConnected();
    const std::vector<pid_t> serving = peers->imapProcesses(user);
    ASSERT_FALSE(serving.empty());
    // A stopped process keeps its sockets open, so the watcher sees no closed connection, just
    // silence.
    for (pid_t pid : serving) kill(pid, SIGSTOP);
    watcher->wake();  // DONE goes out and its answer never comes
    // Lets the watcher get as far as waiting for the answer before it is told to stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const auto asked = Clock::now();
    watcher->stop();
    const double took = test::secondsSince(asked);
    // The processes go on before anything is checked, so that they are not left frozen whatever
    // the checks give.
    for (pid_t pid : serving) kill(pid, SIGCONT);
    EXPECT_LT(took, 1.5);
    EXPECT_EQ(watcher->status(), "down");
    // A wait given up because of stop() is no failure of the server and must not be reported as
    // one.
    for (const WatchEvent& event : recorder.events()) EXPECT_NE(event.kind, WatchEvent::failed) << event.text;
}

class PollingWatcherTest : public WatcherOnDovecot {
protected:
    PollingWatcherTest() : WatcherOnDovecot(test::ImapServer::NoIdle) {}
};

TEST_F(PollingWatcherTest, WithoutIdleItChecksWithNoop) {
    // Comes before the watcher starts, because recording takes effect for connections made
    // afterwards. The fixture's record() is made for the Session's connection, while here the
    // watcher's own commands are wanted.
    peers->recordSessions(user);
    WatchTimings timings;
    timings.pollCheckSec = 1;
    startConnected(timings);
    EXPECT_EQ(watcher->status(), "poll");
    const size_t mark = recorder.size();
    deliver("polled in");
    const std::optional<WatchEvent> arrived = recorder.waitForKind(WatchEvent::newMail, 10000, mark);
    ASSERT_TRUE(arrived);
    EXPECT_THAT(subjects(arrived->heads), ElementsAre("polled in"));
    // It goes on polling: a NOOP after the one that found the mail.
    const size_t noops = commandsLike("^NOOP$").size();
    EXPECT_GE(noops, 1u);
    // The count has to grow beyond the one just taken, which shows that finding mail did not end
    // the polling.
    EXPECT_TRUE(test::waitUntil(10000, [&] { return commandsLike("^NOOP$").size() > noops; }));
    EXPECT_THAT(commandsLike("^IDLE"), IsEmpty());
}

// Dovecot of its own, stopped and started again.
TEST(ImapWatcherOutageTest, AStoppedServerFailsWithItsDelayAndAWakeAfterTheRestartReconnects) {
    // This test stops its server, so it cannot use the one shared with other tests. Without the
    // fixture it sets up the configuration directory, the store, the trusted certificate and the
    // account itself.
    test::TempDir dir("kivo-outage");
    setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
    Store store(dir.file("kivo.sqlite"));
    test::MailPeersOptions options;
    options.postfix = false;
    test::MailPeers server(options);
    // Has to point to this server's certificate authority before the watcher opens its encrypted
    // connection.
    setenv("SSL_CERT_FILE", server.caFile().c_str(), 1);
    const test::MailUser user = server.addUser();
    Account account = test::imapMailboxOf(user, server.imap());
    account.id = store.saveAccount(account);
    account = *store.account(account.id);

    test::WatchRecorder recorder;
    Watcher watcher(store, account, recorder.sink());
    watcher.start();
    ASSERT_TRUE(recorder.waitForKind(WatchEvent::connected, 15000));
    const size_t mark = recorder.size();
    server.stopDovecot();
    const std::optional<WatchEvent> down = recorder.waitForKind(WatchEvent::failed, 15000, mark);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->count, 20);
    EXPECT_EQ(watcher.status(), "down");
    EXPECT_FALSE(watcher.lastError().empty());
    // Woken while the server is away: one more attempt, refused, and a longer wait.
    watcher.wake();
    // Starts one past the mark, since the event at the mark is the failure already seen and would
    // match at once.
    const std::optional<WatchEvent> refused = recorder.waitForKind(WatchEvent::failed, 15000, mark + 1);
    ASSERT_TRUE(refused);
    EXPECT_THAT(refused->text, HasSubstr("Can't connect to"));
    // The second failure in a row doubles the wait from 20 to 40.
    EXPECT_EQ(refused->count, 40);

    server.startDovecot();
    // Without this wake the watcher would sit out its 40 seconds, longer than the 15 allowed
    // below.
    watcher.wake();
    ASSERT_TRUE(recorder.waitForKind(WatchEvent::connected, 15000, mark))
        << ::testing::PrintToString(recorder.briefs());
    EXPECT_EQ(watcher.status(), "idle");
    watcher.stop();
}

}  // namespace
}  // namespace kivo
