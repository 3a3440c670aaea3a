// The offline queue of a server mailbox against the Kivo server double: changes sent at once, queued
// while the server can't take them, replayed in order, refused ones reported and their mail kept.
#include <gmock/gmock.h>

#include <regex>

#include "core/activity_log.h"
#include "core/base64.h"
#include "core/error.h"
#include "sync/server_actions.h"
#include "tests/support/error_text.h"
#include "tests/sync/server_session_fixture.h"

namespace kivo {
namespace {

using test::KivoFault;
using test::KivoRecord;
using test::KivoServer;
using testing::ElementsAre;
using testing::HasSubstr;

// Drives one session's serverOp and replayOps while faults on the server double decide how the
// requests end. A new change first lets the queue go ahead of it; if the server can't take it, it
// joins the end of the queue under its own op id. The tests then compare the rows in the store,
// the requests in the server's log and the warnings given. Faults set on the server last until
// they are used up or cleared, so each test sets them just before the calls they are meant for.
class OfflineQueueTest : public test::ServerSessionTest {
protected:
    // The message must exist before the tests build their arguments, as they name it by the UID
    // kept in inbox. The warning callback appends to warned, so an empty warned later means that
    // the user was told nothing.
    OfflineQueueTest() {
        inbox = server.addMessage(KivoServer::kMailbox, "INBOX", "Subject: hello\r\n\r\nHi\r\n");
        s = session();
        s->onWarning = [this](const std::string& text) { warned.push_back(text); };
    }

    // Builds a new object at every call, without an op id or account; serverOp adds both. Two
    // calls therefore stand for two separate changes, even with equal values.
    Json flagArgs(bool seen = true) {
        Json args = Json::object();
        args.set("folder", "INBOX");
        args.set("uids", uidsJson({inbox}));
        args.set("flag", "seen");
        args.set("value", seen);
        return args;
    }
    Json moveArgs(const std::string& to) {
        Json args = Json::object();
        args.set("folder", "INBOX");
        args.set("uids", uidsJson({inbox}));
        args.set("to", to);
        return args;
    }
    // The final true lets the change be queued. Although args is passed by value, the tests read
    // the op id from their own object afterwards, so they depend on copies of a Json sharing one
    // object.
    Json op(const std::string& action, Json args) { return s->serverOp(action, args, true); }

    // Looks the message up in INBOX with at(), which throws if it has been moved away. Use it only
    // where the message is still expected in INBOX.
    bool seenOnServer() {
        return server.with([&](test::KivoModel& m) {
            return (m.mailboxes.at(1).folder("INBOX")->messages.at(inbox).flags & test::kFlagSeen) != 0;
        });
    }
    // The op ids of the records of an action, in arrival order.
    std::vector<std::string> opIds(const std::string& action) {
        // Requests that ended in a fault are logged too, so one change can appear several times
        // with the same id.
        std::vector<std::string> ids;
        for (const KivoRecord& record : server.log(action)) ids.push_back(record.args.get("op").asString());
        return ids;
    }
    // The "*" covers all actions. Requests made while offline still reach the log of the server
    // double, which lets tests count attempts.
    void goOffline() { server.fault("*", KivoFault::HangUp, KivoServer::kForever); }
    void comeBack() { server.clearFaults(); }

    uint64_t inbox = 0;
    std::unique_ptr<Session> s;
    std::vector<std::string> warned;
};

TEST_F(OfflineQueueTest, AReachableServerGetsTheChangeAtOnceWithTheMailboxAndAFreshOpId) {
    Json args = flagArgs();
    Json reply = op("flag", args);
    EXPECT_TRUE(reply.get("ok").asBool());
    EXPECT_FALSE(reply.has("queued"));
    EXPECT_TRUE(seenOnServer());
    EXPECT_EQ(store->opCount(account.id), 0);

    auto records = server.log("flag");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].args.get("account").asInt(), 1);
    const std::string id = records[0].args.get("op").asString();
    // The id is 24 lowercase hex digits, and serverOp also writes it into the caller's arguments.
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{24}"))) << id;
    EXPECT_EQ(args.get("op").asString(), id);
    op("flag", flagArgs(false));
    EXPECT_NE(server.log("flag")[1].args.get("op").asString(), id);
}

// What the first send of a change becomes, by the server's answer.
TEST_F(OfflineQueueTest, AChangeIsQueuedOnlyWhenTheServerCantTakeItNow) {
    struct Case {
        KivoFault fault;
        const char* error;  // empty: queued
    };
    // The first four faults leave the change queued, the last three throw and queue nothing. A
    // reply that isn't JSON is an error to the caller here, whereas during a replay it leaves an
    // already queued change waiting.
    const Case cases[] = {
        {KivoFault::HangUp, ""},
        {KivoFault::Stall, ""},
        {KivoFault::Unavailable, ""},
        {KivoFault::Broken, ""},
        {KivoFault::NotFound, "Not found"},
        {KivoFault::Unlinked, "This PC was unlinked from the server"},
        {KivoFault::NotJson, "That address doesn't look like a Kivo server (HTTP 200)"},
    };
    for (const Case& c : cases) {
        const std::string name = test::faultName(c.fault);
        // A change left from the previous case would be sent ahead of the new one and meet the
        // fault in its place.
        for (const OfflineOp& queued : store->ops(account.id)) store->deleteOp(queued.id);
        server.fault("flag", c.fault);
        Json args = flagArgs();
        if (*c.error) {
            EXPECT_EQ(test::errorText([&] { op("flag", args); }), c.error) << name;
            EXPECT_EQ(store->opCount(account.id), 0) << name;
            continue;
        }
        Json reply = op("flag", args);
        EXPECT_EQ(reply.dump(), R"({"queued":true})") << name;
        auto ops = store->ops(account.id);
        ASSERT_EQ(ops.size(), 1u) << name;
        EXPECT_EQ(ops[0].action, "flag");
        EXPECT_EQ(ops[0].opId, args.get("op").asString());
        // The failed first send doesn't count as a try, not even when the server answered it with
        // a failure; counting starts with the replays.
        EXPECT_EQ(ops[0].tries, 0);
        // The row holds the complete arguments, account and op id included, so a replay repeats
        // the same request.
        Json stored = Json::parse(ops[0].args);
        EXPECT_EQ(stored.get("account").asInt(), 1) << name;
        EXPECT_EQ(stored.get("op").asString(), ops[0].opId);
        EXPECT_EQ(stored.get("folder").asString(), "INBOX");
        EXPECT_EQ(stored.get("flag").asString(), "seen");
    }
}

TEST_F(OfflineQueueTest, QueuedChangesGoFirstInOrderWithTheirOwnOpIds) {
    goOffline();
    Json first = flagArgs(true), second = moveArgs("Archive");
    op("flag", first);
    op("move", second);
    EXPECT_EQ(store->opCount(account.id), 2);
    comeBack();
    Json third = Json::object();
    third.set("folder", "Archive");
    // Sending this third change is what delivers the two waiting ones; no replayOps call is made.
    Json reply = op("mark_all_read", third);
    EXPECT_FALSE(reply.has("queued"));
    EXPECT_EQ(store->opCount(account.id), 0);

    std::vector<std::string> delivered;
    for (const KivoRecord& record : server.log()) {
        // The log also holds the attempts made while offline, so the status filter leaves just the
        // deliveries, in order of arrival.
        if (record.status == 200) delivered.push_back(record.action + " " + record.args.get("op").asString());
    }
    EXPECT_THAT(delivered,
                ElementsAre("flag " + first.get("op").asString(), "move " + second.get("op").asString(),
                            "mark_all_read " + third.get("op").asString()));
    EXPECT_TRUE(warned.empty());
}

TEST_F(OfflineQueueTest, ATimedOutReplayStopsThereAndQueuesTheNewChangeBehind) {
    goOffline();
    Json first = flagArgs(), second = moveArgs("Archive");
    op("flag", first);
    op("move", second);
    comeBack();
    // The count is taken after the offline phase, whose own attempts may be in the log, so that
    // later growth can only come from the stalled replay.
    const size_t movesTried = server.log("move").size();
    // The server does the first change but its answer comes too late.
    server.fault("flag", KivoFault::Stall);
    Json third = moveArgs("Trash");
    // The new change isn't sent past the stalled one, which would break the order of two moves of
    // the same message; it takes the third place in the queue.
    EXPECT_EQ(op("move", third).dump(), R"({"queued":true})");
    auto ops = store->ops(account.id);
    ASSERT_EQ(ops.size(), 3u);
    EXPECT_EQ(ops[0].opId, first.get("op").asString());
    EXPECT_EQ(ops[0].tries, 0) << "no answer of the server, no try held against the change";
    EXPECT_EQ(ops[1].tries, 0);
    EXPECT_EQ(ops[2].opId, third.get("op").asString());
    EXPECT_EQ(server.log("move").size(), movesTried) << "nothing behind the stalled change was tried";

    // Back for good: every attempt of a change carried its one op id, and the server did it once.
    bool stalled = true;
    EXPECT_TRUE(s->replayOps(&stalled).empty());
    EXPECT_FALSE(stalled);
    EXPECT_EQ(store->opCount(account.id), 0);
    const std::string id = first.get("op").asString();
    // The four sends are the change's own first one, the replay ahead of the second change, the
    // one that timed out, and this last replay.
    EXPECT_THAT(opIds("flag"), ElementsAre(id, id, id, id)) << "offline twice, timed out, sent again";
    EXPECT_EQ(server.deliveries(id), 1);
    // The server recognised the op id of the change it had already done and marked the request as
    // a repeat instead of doing it again.
    EXPECT_TRUE(server.log("flag").back().repeat);
}

TEST_F(OfflineQueueTest, AQueuedMoveTheServerRefusesIsDroppedAndTold) {
    goOffline();
    // While offline nobody can tell that the folder is missing, so the move is queued like any
    // other and refused only at its replay.
    op("move", moveArgs("Nowhere"));
    op("flag", flagArgs());
    comeBack();
    // Starts as true so that the false below proves the call wrote it. A refused change doesn't
    // stall the queue: it leaves it, and the next one is sent.
    bool stalled = true;
    const std::string told = "Couldn't move messages made while offline: Folder not found";
    EXPECT_THAT(s->replayOps(&stalled), ElementsAre(told));
    EXPECT_FALSE(stalled);
    EXPECT_EQ(store->opCount(account.id), 0);
    EXPECT_TRUE(seenOnServer()) << "the change behind it still went";
    // The same sentence goes three ways: returned by replayOps, passed to onWarning, and logged at
    // level "warn" with the mailbox's address as the source.
    EXPECT_THAT(warned, ElementsAre(told));
    auto log = recentEvents();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const LogEvent& e) {
        return e.level == "warn" && e.src == "alice@example.test" && e.msg == told;
    }));
}

// Answers on the way that are not the Kivo server's (a captive portal, a proxy): every queued change waits
// as it was, none is told as refused, and only the server's own refusal drops one.
TEST_F(OfflineQueueTest, OnlyTheServersOwnAnswerRefusesAQueuedChange) {
    const char* portal = "<html><body><form action=/login>Sign in to Hotel WiFi</form></body></html>";
    struct Case {
        const char* name;
        test::TestReply reply;
    };
    test::TestReply hangUp;
    hangUp.hangUp = true;
    test::TestReply redirect = test::TestReply::redirect(302, "http://portal.example/login");
    redirect.body = portal;
    // Neither a status such as 404 nor a JSON body is enough to make a reply the server's own: the
    // two JSON cases must leave the queue as untouched as the HTML pages do.
    const Case cases[] = {
        {"no answer", hangUp},
        {"portal redirect", redirect},
        {"portal redirect without a page", test::TestReply::redirect(307, "http://portal.example/")},
        {"portal page", test::TestReply::text(200, portal)},
        {"proxy 404 page", test::TestReply::text(404, "<html><h1>Not Found</h1></html>")},
        {"proxy 404 in JSON",
         test::TestReply::json(404, R"({"message":"no Route matched with those values"})")},
        {"proxy 403 in JSON", test::TestReply::json(403, R"({"error":{"code":403}})")},
        {"proxy 502 page", test::TestReply::text(502, "<html>Bad Gateway</html>")},
    };
    goOffline();
    // The move is queued in front of the flag. If a foreign reply were taken as a refusal, the
    // move would go and the flag would reach the server, which the checks after the loop would
    // show.
    Json move = moveArgs("Nowhere"), flag = flagArgs();
    op("move", move);
    op("flag", flag);
    comeBack();
    for (const Case& c : cases) {
        // The scripted reply serves one request. Each round tries the move, stalls on it and
        // leaves the flag unsent, so the next round starts from the same two rows.
        server.script("move", c.reply);
        bool stalled = false;
        EXPECT_TRUE(s->replayOps(&stalled).empty()) << c.name;
        EXPECT_TRUE(stalled) << c.name;
        auto ops = store->ops(account.id);
        ASSERT_EQ(ops.size(), 2u) << c.name;
        EXPECT_EQ(ops[0].opId, move.get("op").asString());
        // Even the 502 page adds no try, while a failure reported by the server itself does.
        EXPECT_EQ(ops[0].tries, 0) << c.name;
        EXPECT_EQ(ops[1].opId, flag.get("op").asString());
    }
    EXPECT_TRUE(warned.empty());
    EXPECT_FALSE(seenOnServer()) << "nothing overtook the waiting change";

    // The server itself refuses the move: only now is it dropped and told; the flag behind it goes.
    EXPECT_THAT(s->replayOps(), ElementsAre("Couldn't move messages made while offline: Folder not found"));
    EXPECT_EQ(store->opCount(account.id), 0);
    EXPECT_TRUE(seenOnServer());
}

// A change held back by many replays that never reached the server still has its five answers of the
// server before a readable failure drops it.
TEST_F(OfflineQueueTest, OnlyTheServersAnswersCountAsTries) {
    goOffline();
    Json move = moveArgs("Archive");
    op("move", move);
    // Three replays without a connection, one that times out and three with an unreadable reply
    // make seven, and tries stays 0 through them all.
    for (int attempt = 0; attempt < 3; ++attempt) s->replayOps();
    comeBack();
    // The server carries out the move during this call although its answer is lost, which is why
    // the final send counts as a repeat.
    server.fault("move", KivoFault::Stall);
    s->replayOps();
    server.fault("move", KivoFault::NotJson, 3);
    for (int attempt = 0; attempt < 3; ++attempt) s->replayOps();
    ASSERT_EQ(store->opCount(account.id), 1);
    EXPECT_EQ(store->ops(account.id)[0].tries, 0) << "seven replays, no answer of the server";

    // Five failures raise tries from 1 to 5 and the change is still kept. The fault is then used
    // up, so the sixth replay gets through. Had the earlier seven replays counted, the change
    // would have been dropped before that.
    server.fault("move", KivoFault::Broken, 5);
    for (int attempt = 1; attempt <= 5; ++attempt) {
        bool stalled = false;
        EXPECT_TRUE(s->replayOps(&stalled).empty()) << attempt;
        EXPECT_TRUE(stalled);
        ASSERT_EQ(store->opCount(account.id), 1);
        EXPECT_EQ(store->ops(account.id)[0].tries, attempt);
    }
    bool stalled = true;
    EXPECT_TRUE(s->replayOps(&stalled).empty());
    EXPECT_FALSE(stalled);
    EXPECT_EQ(store->opCount(account.id), 0);
    EXPECT_TRUE(server.log("move").back().repeat) << "done once, by the call whose answer came too late";
    EXPECT_TRUE(warned.empty());
}

TEST_F(OfflineQueueTest, AReadableServerFailureIsKeptFiveTimesAndDroppedTheSixth) {
    goOffline();
    op("flag", flagArgs());
    comeBack();
    // One failure more than the change survives: the first five raise tries to 5, and the sixth
    // answer drops the row and reports the server's error text.
    server.fault("flag", KivoFault::Broken, 6);
    for (int attempt = 1; attempt <= 5; ++attempt) {
        bool stalled = false;
        EXPECT_TRUE(s->replayOps(&stalled).empty()) << attempt;
        EXPECT_TRUE(stalled);
        ASSERT_EQ(store->opCount(account.id), 1);
        EXPECT_EQ(store->ops(account.id)[0].tries, attempt);
    }
    EXPECT_THAT(s->replayOps(),
                ElementsAre("Couldn't change a flag made while offline: Internal server error"));
    EXPECT_EQ(store->opCount(account.id), 0);
}

TEST_F(OfflineQueueTest, AChangeThatKeepsFailingForAPassingReasonIsToldOnceAndKept) {
    goOffline();
    op("flag", flagArgs());
    server.clearFaults();
    // A 503 counts as a try but is a passing reason, so the limit that drops a change after an
    // internal server error doesn't apply to it.
    server.fault("*", KivoFault::Unavailable, KivoServer::kForever);
    std::vector<std::string> told;
    for (int attempt = 1; attempt <= 8; ++attempt) {
        // The attempt number goes in front of the text, so a single comparison proves both when
        // the user was told and that it happened once in eight replays.
        for (std::string& text : s->replayOps()) told.push_back(std::to_string(attempt) + ": " + text);
    }
    EXPECT_THAT(told,
                ElementsAre("5: Still can't change a flag made while offline (it stays queued): The server "
                            "is temporarily unavailable (HTTP 503)"));
    ASSERT_EQ(store->opCount(account.id), 1);
    // Counting goes on past the fifth try, where the warning is given, and the row stays until the
    // server takes it.
    EXPECT_EQ(store->ops(account.id)[0].tries, 8);
    comeBack();
    EXPECT_TRUE(s->replayOps().empty());
    EXPECT_TRUE(seenOnServer());
}

TEST_F(OfflineQueueTest, AnUnlinkedPcHearsOfItAndLosesNothing) {
    goOffline();
    op("flag", flagArgs());
    op("move", moveArgs("Archive"));
    comeBack();
    server.fault("*", KivoFault::Unlinked, KivoServer::kForever);
    // Being unlinked ends the replay with an exception instead of a returned text, and the
    // unlinked flag on the error lets a caller tell it from other link errors.
    try {
        s->replayOps();
        ADD_FAILURE() << "no error";
    } catch (const LinkError& e) {
        EXPECT_TRUE(e.unlinked);
    }
    // The new change is allowed to queue, yet it fails with the error and isn't added behind the
    // two waiting ones.
    EXPECT_EQ(test::errorText([&] { op("delete", moveArgs("")); }), "This PC was unlinked from the server");
    EXPECT_EQ(store->opCount(account.id), 2) << "nothing deleted, nothing added";
}

TEST_F(OfflineQueueTest, FolderChangesAreNeverQueued) {
    goOffline();
    Json args = Json::object();
    args.set("name", "Projects");
    args.set("parent", "");
    // With false as the last argument an unreachable server becomes an error for the caller, where
    // a queueable change would have returned "queued".
    EXPECT_THAT(test::errorText([&] { s->serverOp("folder_create", args, false); }),
                testing::StartsWith("Can't reach the server ("));
    // The arguments are completed even though the call failed, as the account and op id are filled
    // in before the answer is known.
    EXPECT_EQ(args.get("account").asInt(), 1);
    EXPECT_EQ(args.get("op").asString().size(), 24u);
    comeBack();
    server.fault("folder_create", KivoFault::Unavailable);
    EXPECT_EQ(test::errorText([&] { s->serverOp("folder_create", args, false); }),
              "The server is temporarily unavailable (HTTP 503)");
    EXPECT_EQ(store->opCount(account.id), 0);
    // The fault served one request, so the third call with the same arguments succeeds and returns
    // the server's own reply.
    EXPECT_EQ(s->serverOp("folder_create", args, false).get("folder").asString(), "Projects");
}

TEST_F(OfflineQueueTest, WithoutALinkNothingIsSentOrQueued) {
    saveServerLink(*store, {server.url(), ""});
    // The session is opened after the link was rewritten, instead of using the one made in the
    // constructor.
    auto unlinked = session();
    Json args = flagArgs();
    EXPECT_EQ(test::errorText([&] { unlinked->serverOp("flag", args, true); }),
              "This PC isn't linked to a Kivo server");
    // A missing link differs from an unreachable server: queueing is allowed here, but the change
    // is refused at once and leaves no row and no request.
    EXPECT_EQ(store->opCount(account.id), 0);
    EXPECT_TRUE(server.log().empty());
}

TEST_F(OfflineQueueTest, AnUnreadableQueuedRowIsDroppedAndLoggedByItsAction) {
    // The arguments end in the middle of a JSON object, so the row can't be turned into a request.
    store->queueOp(account.id, "0123456789abcdef01234567", "move", "{\"folder\":");
    // The bad row is met first, as queued changes go ahead of the new one; it is removed and the
    // flag is still sent. The user gets no warning, just the log an entry.
    op("flag", flagArgs());
    EXPECT_EQ(store->opCount(account.id), 0);
    EXPECT_TRUE(warned.empty());
    EXPECT_TRUE(seenOnServer());
    auto log = recentEvents();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const LogEvent& e) {
        return e.level == "warn" && e.msg == "Dropped a queued \"move\" that couldn't be read";
    }));
}

// A draft saved once while the server could be reached, then twice while it couldn't.
TEST_F(OfflineQueueTest, TheQueueKeepsOneSaveOfADraftWithTheNewestContent) {
    // Arguments for saving a draft: dkey says which draft it is, and replace names the UID of the
    // server copy that the save supersedes, with 0 for none.
    auto save = [&](const std::string& body, int64_t replace, const std::string& key) {
        Json args = Json::object();
        args.set("folder", "role:drafts");
        args.set("raw", base64Encode("X-Kivo-Draft: " + key + "\r\n\r\n" + body));
        args.set("flags", Json::array().push("\\Draft").push("\\Seen"));
        args.set("replace", replace);
        args.set("dkey", key);
        return op("append_raw", args);
    };
    const int64_t uid = save("first", 0, "d1").get("uid").asInt();
    ASSERT_GT(uid, 0);
    goOffline();
    EXPECT_TRUE(save("second", uid, "d1").get("queued").asBool());
    EXPECT_TRUE(save("other draft", 0, "d2").get("queued").asBool());
    EXPECT_TRUE(save("third", 0, "d1").get("queued").asBool());
    auto ops = store->ops(account.id);
    // Three saves leave two rows. The third save of d1 removed the second and went to the end of
    // the queue, so d2 now stands first.
    ASSERT_EQ(ops.size(), 2u);
    Json kept = Json::parse(ops[1].args);
    EXPECT_EQ(Json::parse(ops[0].args).get("dkey").asString(), "d2");
    EXPECT_EQ(kept.get("dkey").asString(), "d1");
    // The third save passed 0, so this UID is taken over from the row it displaced. Without it the
    // server would keep "first" beside "third".
    EXPECT_EQ(kept.get("replace").asInt(), uid);
    EXPECT_THAT(base64Decode(kept.get("raw").asString()), HasSubstr("third"));

    comeBack();
    EXPECT_TRUE(s->replayOps().empty());
    std::vector<std::string> drafts = server.with([](test::KivoModel& m) {
        std::vector<std::string> bodies;
        for (const auto& [n, message] : m.mailboxes.at(1).folder("Drafts")->messages)
            bodies.push_back(message.raw.substr(message.raw.find("\r\n\r\n") + 4));
        return bodies;
    });
    // "first" was replaced on the server and "second" never got there. The order follows the
    // queue, d2 before d1.
    EXPECT_THAT(drafts, ElementsAre("other draft", "third"));
}

TEST_F(OfflineQueueTest, ASendTheServerRefusesLaterIsKeptAsALocalDraftAndTold) {
    const std::string raw = "From: alice@example.test\r\nTo: bob\r\nSubject: Plans\r\n\r\nSee you\r\n";
    goOffline();
    Json args = Json::object();
    args.set("raw", base64Encode(raw));
    // The recipient has no domain. The queue accepts it unchecked, and the server refuses it once
    // the send is replayed.
    args.set("rcpts", Json::array().push("bob"));
    EXPECT_TRUE(op("send_raw", args).get("queued").asBool());
    comeBack();
    const std::string told = "Couldn't send a message made while offline: Invalid recipient: bob";
    EXPECT_THAT(s->replayOps(), ElementsAre(told));
    EXPECT_THAT(warned, ElementsAre(told));
    EXPECT_EQ(store->opCount(account.id), 0);
    // The queue row is gone by now, so this local draft is what preserves the mail: the raw bytes
    // as they were before encoding, with the warning text as the reason.
    auto kept = store->localDrafts(account.id);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].raw, raw);
    EXPECT_EQ(kept[0].reason, told);
    // One request from the offline attempt and one from the replay; the refusal isn't tried again.
    EXPECT_EQ(server.log("send_raw").size(), 2u);
    // The time limit depends on the action: sending a message is given three times as long as
    // changing a flag.
    EXPECT_EQ(opTimeoutSec("send_raw"), 180);
    EXPECT_EQ(opTimeoutSec("flag"), 60);
}

}  // namespace
}  // namespace kivo
