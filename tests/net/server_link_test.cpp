/*
 * Makes real calls with ServerLink to a Kivo server double and checks the request sent, what each
 * kind of answer becomes, the size limits and the records left in the activity log. Most tests
 * queue an answer for one action with script, make the call and look at the returned JSON or at
 * the LinkError, whose flags tell a passing failure from a lost link or the server's own refusal.
 * Without a queued answer the double handles the action itself. The last tests need no server:
 * they save a link in a store and load it back.
 */
#include "net/server_link.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/activity_log.h"
#include "core/base64.h"
#include "core/error.h"
#include "tests/servers/kivo_server.h"
#include "tests/store/store_fixture.h"
#include "tests/support/error_text.h"
#include "tests/support/loopback.h"
#include "tests/support/repeat.h"
#include "tests/support/test_ca.h"

namespace kivo {
namespace {

using test::KivoServer;
using test::TestReply;
using testing::HasSubstr;
using testing::Not;

class ServerLinkTest : public ::testing::Test {
protected:
    // The calls go over https, so the test CA has to be trusted before the first one is made.
    ServerLinkTest() { test::TestCa::get().trust(); }

    // The server-call records written since the test began.
    std::vector<LogEvent> newRecords() {
        std::vector<LogEvent> found;
        for (const LogEvent& e : recentEvents()) {
            // The marker behind start_ has another source, so it is never found itself. The
            // comparison includes equality, as a call's record may carry the same time as the
            // marker.
            if (e.src == "server call" && e.ts >= start_) found.push_back(e);
        }
        return found;
    }

    // Has to be declared before `link`, whose initializer asks it for its address and a key.
    KivoServer server;
    ServerLink link{server.url(), server.issueKey("test PC")};

private:
    // Writes a marker and takes its time from the log, so that start_ is on the same clock as the
    // records it is compared with.
    double start_ = [] {
        logEvent("info", "test", "start");
        return recentEvents().back().ts;
    }();
};

Json object(const char* text) {
    return Json::parse(text);
}

TEST_F(ServerLinkTest, PostsTheActionWithTheKeyInItsHeader) {
    Json args = Json::object();
    args.set("account", 1);
    args.set("uids", Json::array().push(7));
    args.set("folder", "INBOX");
    args.set("flag", "seen");
    link.call("flag", args, 20);
    link.call("counts", Json(), 20);

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/kivo/api.php?a=flag");
    // The members come out in alphabetical order, not in the order they were set, so the text is
    // predictable.
    EXPECT_EQ(requests[0].body, R"({"account":1,"flag":"seen","folder":"INBOX","uids":[7]})");
    // Compared as one piece, so the order of the headers counts too. The 55 is the length of the
    // body above in bytes.
    EXPECT_THAT(requests[0].raw, HasSubstr("\r\nContent-Type: application/json\r\nX-Kivo: 1\r\nX-Kivo-Key: " +
                                           link.key + "\r\nContent-Length: 55\r\n\r\n"));
    EXPECT_EQ(requests[1].target, "/kivo/api.php?a=counts");
    // A null argument is sent as an empty object, so the body is valid JSON in every call.
    EXPECT_EQ(requests[1].body, "{}");
}

// What every answer of the server becomes.
TEST_F(ServerLinkTest, MapsTheServersAnswerToSuccessOrTheRightFailure) {
    struct Case {
        TestReply reply;
        std::string message;  // empty: success
        int status = 0;
        // Set for failures that may pass by themselves, so that the same call can succeed later.
        bool transient = false;
        // Set only when the server no longer knows the key; no repeat of the call helps then.
        bool unlinked = false;
        bool fromServer = false;  // the server's own refusal: an object naming its "error"
    };
    auto json = [](int status, const char* body) { return TestReply::json(status, body); };
    auto html = [](int status) { return TestReply::text(status, "<html><body>Oops</body></html>"); };
    // The status can't be read as a number, so it is reported as 0, as for a connection that gave
    // no answer at all.
    TestReply badStatusLine;
    badStatusLine.raw = "HTTP/1.1 abc Odd\r\nContent-Length: 2\r\n\r\nno";
    TestReply hangUp;
    hangUp.hangUp = true;
    TestReply redirect = TestReply::redirect(302, "https://127.0.0.1/elsewhere");
    // An object with status 200 is a success even if it says "ok":false; that is left to the
    // caller. Only the error "auth" with a 401 means unlinked, and another text there is shown as
    // it is. JSON with 502, 503, 504, 520 or 524 is transient, while 500 and 525 are not. An
    // answer that isn't JSON is transient trouble from 500 up, and below that a sign of the wrong
    // address. An "error" counts as the server's own only if it is text and not empty.
    const Case cases[] = {
        {json(200, R"({"ok":true})"), ""},
        {json(204, R"({})"), "That address doesn't look like a Kivo server (HTTP 204)", 204},
        {json(200, R"({"ok":false,"error":"caller's business"})"), ""},
        {json(401, R"({"error":"auth"})"), "This PC was unlinked from the server", 401, false, true, true},
        {json(401, R"({"error":"Session expired"})"), "Session expired", 401, false, false, true},
        {json(401, R"({"error":""})"), "Not allowed", 401},
        {json(401, R"({})"), "Not allowed", 401},
        {html(401), "That address doesn't look like a Kivo server (HTTP 401)", 401},
        {json(503, R"({"error":"maintenance"})"), "The server is temporarily unavailable (HTTP 503)", 503,
         true, false, true},
        {json(502, "{}"), "The server is temporarily unavailable (HTTP 502)", 502, true},
        {json(504, "[]"), "The server is temporarily unavailable (HTTP 504)", 504, true},
        {json(520, "{}"), "The server is temporarily unavailable (HTTP 520)", 520, true},
        {json(524, "{}"), "The server is temporarily unavailable (HTTP 524)", 524, true},
        {json(525, "{}"), "Server error (HTTP 525)", 525},
        {json(500, R"({"error":"Disk full"})"), "Disk full", 500, false, false, true},
        {json(500, R"({})"), "Server error (HTTP 500)", 500},
        {json(404, R"({"ok":false,"error":"Unknown action"})"), "Unknown action", 404, false, false, true},
        {json(404, R"({"error":{"code":404}})"), "Server error (HTTP 404)", 404},
        {json(302, "{}"), "Server error (HTTP 302)", 302},
        {redirect, "That address doesn't look like a Kivo server (HTTP 302)", 302},
        {html(502), "The server is having trouble (HTTP 502)", 502, true},
        {html(500), "The server is having trouble (HTTP 500)", 500, true},
        {html(200), "That address doesn't look like a Kivo server (HTTP 200)", 200},
        {TestReply::text(200, ""), "That address doesn't look like a Kivo server (HTTP 200)", 200},
        {badStatusLine, "The server is having trouble (HTTP 0)", 0, true},
        {hangUp, "Can't reach the server (", 0, true},
    };
    for (const Case& c : cases) {
        server.script("flag", c.reply);
        // Requests add up over the cases, so each one compares with its own start. One more
        // request also shows that a failed call isn't repeated behind the caller's back, not even
        // after a 503 or a dropped connection.
        const size_t before = server.requests().size();
        try {
            Json reply = link.call("flag", Json::object(), 10);
            // Reached only without an exception, so a case that expects a failure is reported
            // here.
            EXPECT_EQ(c.message, "") << c.reply.status << " " << c.reply.body;
        } catch (const LinkError& e) {
            // Exact, apart from the transport's own reason inside "Can't reach the server (…)".
            if (c.message.ends_with("("))
                EXPECT_THAT(e.what(), testing::StartsWith(c.message)) << c.reply.status;
            else
                EXPECT_EQ(e.what(), c.message) << c.reply.status << " " << c.reply.body;
            // The reverse check: a case that expects success must not get here.
            EXPECT_TRUE(!c.message.empty());
            EXPECT_EQ(e.status, c.status) << e.what();
            EXPECT_EQ(e.transient, c.transient) << e.what();
            EXPECT_EQ(e.unlinked, c.unlinked) << e.what();
            EXPECT_EQ(e.fromServer, c.fromServer) << e.what();
        }
        EXPECT_EQ(server.requests().size(), before + 1) << "redirects are never followed";
    }
}

TEST_F(ServerLinkTest, ABadBaseAddressOrNoServerFailsBeforeAnyAnswer) {
    try {
        // There is no host to connect to, so the call fails on the address itself. Trying again
        // can't help, hence not transient.
        ServerLink{"https://", link.key}.call("flag", Json(), 5);
        ADD_FAILURE();
    } catch (const LinkError& e) {
        EXPECT_STREQ(e.what(), "That isn't a web address");
        EXPECT_FALSE(e.transient);
        EXPECT_EQ(e.status, 0);
    }
    try {
        // Nothing listens on the port, so the connection is refused. That may pass, and it says
        // nothing about the key, so the link still stands.
        ServerLink{"https://127.0.0.1:" + std::to_string(test::freeLoopbackPort()), link.key}.call("flag",
                                                                                                   Json(), 5);
        ADD_FAILURE();
    } catch (const LinkError& e) {
        EXPECT_THAT(e.what(), testing::StartsWith("Can't reach the server ("));
        EXPECT_TRUE(e.transient);
        EXPECT_FALSE(e.unlinked);
    }
}

// The server double answers every action a linked PC sends with the members the callers read.
TEST_F(ServerLinkTest, EveryActionOfTheApiAnswers) {
    struct Case {
        const char* action;
        const char* args;
        std::vector<std::string> members;
    };
    // The order is part of the test: folder_create makes "New", folder_rename turns it into "Old"
    // and folder_delete removes that. device_unlink has to stay last, because the key stops
    // working with it. An empty member list means that only "ok" is expected.
    const Case cases[] = {
        {"bootstrap", "{}", {"accounts"}},
        {"migrate_push",
         R"({"accounts":[{"key":"local-1","label":"Home","email":"h@example.org"}],"settings":{}})",
         {"map"}},
        {"account_signature", R"({"account":1,"signature":"-- A","onlyIfEmpty":true})", {"signature"}},
        {"devlog", R"({"n":50,"after":0})", {"log", "push"}},
        {"sessions", "{}", {"sessions"}},
        {"setup_report", "{}", {"facts", "checks"}},
        {"note_find_mail",
         R"({"account":1,"folder":"INBOX","uid":3,"uv":1,"msgid":"<a@b>"})",
         {"folder", "uid"}},
        {"counts", "{}", {"counts"}},
        {"folders", R"({"account":1,"refresh":true})", {"folders"}},
        {"sync",
         R"({"account":1,"folder":"INBOX","uv":0,"days":30,"have":""})",
         {"flags", "heads", "uv", "uidnext", "exists", "counts", "more", "reset"}},
        {"list", R"({"account":1,"folder":"INBOX","q":"x","page":0,"pageSize":10})", {"total", "messages"}},
        {"raw", R"({"account":1,"folder":"INBOX","uids":[1],"uv":1})", {"messages"}},
        {"flag", R"({"account":1,"folder":"INBOX","uids":[1],"flag":"seen","value":true,"op":"a1"})", {}},
        {"move", R"({"account":1,"folder":"INBOX","uids":[1],"to":"Archive","op":"a2"})", {}},
        {"append_raw", R"({"account":1,"folder":"role:drafts","raw":"eA==","flags":[],"op":"a3"})", {"uid"}},
        {"delete", R"({"account":1,"folder":"INBOX","uids":[1],"permanent":true,"op":"a4"})", {}},
        {"mark_all_read", R"({"account":1,"folder":"INBOX","op":"a5"})", {}},
        {"empty", R"({"account":1,"folder":"Trash","op":"a6"})", {"deleted"}},
        {"send_raw",
         R"({"account":1,"raw":"eA==","rcpts":["b@example.org"],"op":"a7"})",
         {"warnings", "queued"}},
        {"folder_create", R"({"account":1,"name":"New","parent":"","op":"a8"})", {"folder"}},
        {"folder_rename", R"({"account":1,"folder":"New","name":"Old","op":"a9"})", {"folder"}},
        {"folder_delete", R"({"account":1,"folder":"Old","op":"a10"})", {}},
        {"rules", "{}", {"rules"}},
        {"rule_save", R"({"rule":{"account_id":1,"field":"from","value":"x","folder":"A"}})", {"rule"}},
        {"rule_order", R"({"ids":[1]})", {}},
        {"rule_delete", R"({"id":1})", {}},
        {"rules_run", R"({"account":1})", {"matched", "folders"}},
        {"book_sync", R"({"since":0,"now":1,"changes":[]})", {"changes", "map"}},
        {"notes_sync", R"({"since":0,"now":1,"changes":[]})", {"changes", "now"}},
        {"cal_sync", R"({"since":0,"now":1,"changes":[]})", {"changes", "now"}},
        {"events", R"({"seq":0,"wait":0})", {"push", "seq", "reset", "changes"}},
        {"device_unlink", "{}", {}},
    };
    for (const Case& c : cases) {
        Json reply;
        try {
            reply = link.call(c.action, object(c.args), 20);
        } catch (const LinkError& e) {
            ADD_FAILURE() << c.action << ": " << e.what();
            // `reply` is still null here, so the checks below would only add noise; the other
            // actions are tried all the same.
            continue;
        }
        EXPECT_TRUE(reply.get("ok").asBool()) << c.action;
        for (const std::string& member : c.members)
            EXPECT_TRUE(reply.has(member)) << c.action << " " << member;
    }
    // The last action unlinked this PC.
    try {
        link.call("counts", Json(), 20);
        ADD_FAILURE();
    } catch (const LinkError& e) {
        EXPECT_TRUE(e.unlinked);
    }
}

TEST_F(ServerLinkTest, ARepeatedOperationIsDoneOnce) {
    // "op" names the operation. When a call is sent again with the same one, say because its
    // answer was lost, the server gives the first result and doesn't append a second message.
    Json args = object(R"({"account":1,"folder":"Drafts","raw":"eA==","op":"0123456789abcdef01234567"})");
    Json first = link.call("append_raw", args, 20);
    Json again = link.call("append_raw", args, 20);
    EXPECT_EQ(again.get("uid").asInt(), first.get("uid").asInt());
    // The same message under a new name is a new operation, so it gets a uid of its own.
    args.set("op", "another");
    EXPECT_NE(link.call("append_raw", args, 20).get("uid").asInt(), first.get("uid").asInt());
}

TEST_F(ServerLinkTest, TheLongPollWaitsForAChange) {
    // The change comes while the call below is already waiting, so its answer has to come from the
    // push and not from something that was there before.
    std::thread pusher([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        server.pushChange(1, "INBOX");
    });
    // The server may hold the answer for 10 seconds; the call's own limit of 40 is well above
    // that, so a quiet wait doesn't look like a failure.
    Json reply = link.call("events", object(R"({"seq":0,"wait":10})"), 40);
    pusher.join();
    EXPECT_TRUE(reply.get("push").asBool());
    // The poll started from 0 and one change was pushed, so the next poll would go on from 1.
    EXPECT_EQ(reply.get("seq").asInt(), 1);
    EXPECT_EQ(reply.get("changes").at(0).get("folder").asString(), "INBOX");
}

TEST_F(ServerLinkTest, AKeyTheServerNoLongerKnowsMeansUnlinked) {
    // Here the double's own check of the key gives the refusal, where the table above used a
    // scripted answer.
    server.revokeAll();
    try {
        link.call("folders", Json(), 20);
        ADD_FAILURE();
    } catch (const LinkError& e) {
        EXPECT_STREQ(e.what(), "This PC was unlinked from the server");
        EXPECT_EQ(e.status, 401);
        EXPECT_TRUE(e.unlinked);
        EXPECT_FALSE(e.transient);
    }
}

TEST_F(ServerLinkTest, AnAnswerIsBoundedToAFewMiBAndAMillionValuesUnlessItCarriesMail) {
    // One string just past the limit: refused before it is read, as an answer that may come right later.
    const std::string big = R"({"log":[")" + std::string(kServerAnswerLimit, 'x') + R"("]})";
    server.script("devlog", TestReply::json(200, big));
    try {
        link.call("devlog", Json::object(), 20);
        ADD_FAILURE();
    } catch (const LinkError& e) {
        EXPECT_STREQ(e.what(), "Can't reach the server (Response too large)");
        EXPECT_TRUE(e.transient);
    }
    // The answer of "raw" carries whole messages, those of the contacts and notes runs what the user keeps
    // (a first run brings all of it), and an answer read piece by piece never becomes a tree.
    for (const char* action : {"raw", "notes_sync", "book_sync"}) {
        SCOPED_TRACE(action);
        server.script(action, TestReply::json(200, big));
        // The full length shows that nothing was cut off at the limit.
        EXPECT_EQ(link.call(action, Json::object(), 20).get("log").at(0).text.size(), kServerAnswerLimit);
    }
    server.script("cal_sync", TestReply::json(200, big));
    size_t read = 0;
    // `read` is set and not added to, so the size matches only if the callback gets the body
    // whole.
    link.call("cal_sync", Json::object(), 20, [&](std::string_view body) { read = body.size(); });
    EXPECT_EQ(read, big.size());
    // Within the size but more values than a parse builds: no answer of a Kivo server.
    server.script("devlog", TestReply::json(200, "[" + test::repeat("0,", int(kJsonMaxValues)) + "0]"));
    // One value more than kJsonMaxValues at two bytes each: the size limit isn't reached, so it is
    // the parse that gives up. The message is the one for an answer that isn't JSON at all.
    EXPECT_EQ(test::errorText([&] { link.call("devlog", Json::object(), 20); }),
              "That address doesn't look like a Kivo server (HTTP 200)");
}

TEST_F(ServerLinkTest, CallsAreRecordedWithoutTheKey) {
    TestReply slow = TestReply::json(200, "{}");
    // Gives the first record a duration that can be checked below.
    slow.delayMs = 250;
    server.script("flag", slow);
    link.call("flag", object(R"({"folder":"Archive/2024","uids":[1]})"), 20);
    link.call("sync", object(R"({"account":1,"folder":"INBOX"})"), 20);  // quiet and quick: no record
    // Refused; its "folder" is no text, so no folder in the record.
    EXPECT_THROW(link.call("session_revoke", object(R"({"id":99,"folder":5})"), 20), LinkError);
    server.script("move", TestReply::json(503, "{}"));
    EXPECT_THROW(link.call("move", object(R"({"folder":"INBOX"})"), 20), LinkError);
    server.script("devlog", TestReply::json(503, "{}"));
    EXPECT_THROW(link.call("devlog", Json(), 20), LinkError);  // never recorded
    // An "events" call that succeeds leaves no record, however long it waits, but one that fails
    // does.
    server.script("events", TestReply::json(500, R"({"error":"Poll broke"})"));
    EXPECT_THROW(link.call("events", Json(), 20), LinkError);

    struct Expected {
        const char* level;
        const char* msg;
    };
    // A record reads as action, folder if there is one, and the failure's message after an arrow.
    // Success is "info", a transient failure "warn" and a refusal "error". Four of the six calls
    // appear, in the order they were made; "sync" and "devlog" leave nothing.
    const Expected expected[] = {
        {"info", "flag / Archive/2024"},
        {"error", "session_revoke → No such session"},
        {"warn", "move / INBOX → The server is temporarily unavailable (HTTP 503)"},
        {"error", "events → Poll broke"},
    };
    auto records = newRecords();
    // A fatal check, as the loop uses the same index for both lists.
    ASSERT_EQ(records.size(), std::size(expected));
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].level, expected[i].level);
        EXPECT_EQ(records[i].msg, expected[i].msg);
        EXPECT_GE(records[i].ms, 0);
        EXPECT_THAT(records[i].msg, Not(HasSubstr(link.key)));
    }
    // The delay of 250 ms must be in the measured time. The upper bound would catch a wrong unit:
    // the same delay in microseconds would be 250000.
    EXPECT_GE(records[0].ms, 250);
    EXPECT_LT(records[0].ms, 10000);
}

TEST(ServerCallLevelTest, SlowCallsAndFailuresAreRecordedQuietOnesOnlyWhenVerySlow) {
    // The arguments after the message are the status, transient and unlinked.
    LinkError transient("t", 0, true, false);
    LinkError refused("r", 500, false, false);
    struct Case {
        const char* action;
        int ms;
        const LinkError* failure;
        // Empty means that the call leaves no record.
        const char* level;
    };
    // An ordinary call is "info" and becomes "warn" from 3000 ms. Quiet ones such as "sync" leave
    // nothing up to 9999 ms and warn from 10000. "events" is slow by design, so its time never
    // counts, only its failures. "devlog" is never recorded, even when it fails. Failures are
    // judged by their kind and not by their time, so 5 ms is enough.
    const Case cases[] = {
        {"flag", 120, nullptr, "info"},    {"flag", 2999, nullptr, "info"},
        {"flag", 3000, nullptr, "warn"},   {"sync", 9999, nullptr, ""},
        {"sync", 10000, nullptr, "warn"},  {"bootstrap", 12000, nullptr, "warn"},
        {"events", 60000, nullptr, ""},    {"devlog", 60000, nullptr, ""},
        {"events", 5, &transient, "warn"}, {"flag", 5, &refused, "error"},
        {"devlog", 5, &transient, ""},     {"devlog", 5, &refused, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(serverCallLevel(c.action, c.ms, c.failure), c.level) << c.action << c.ms;
}

class StoredLinkTest : public test::StoreTest {};

TEST_F(StoredLinkTest, TheKeyIsStoredOnlySealed) {
    const std::string key = "kdk_0123456789abcdef0123456789abcdef";
    saveServerLink(*store, {"https://mail.example.org/kivo", key});
    // Read straight from the table, to see the text as it is stored and not as the store hands it
    // out.
    const std::string sealed = raw().value("SELECT v FROM meta WHERE k='link.key'");
    EXPECT_THAT(sealed, Not(HasSubstr(key)));
    EXPECT_THAT(base64Decode(sealed), testing::StartsWith("KVS1"));
    EXPECT_THAT(base64Decode(sealed), Not(HasSubstr(key)));
    // Looks for the middle of the key in every value of the table, so a copy under another name or
    // without the "kdk_" would be found too.
    EXPECT_EQ(raw().value("SELECT count(*) FROM meta WHERE v LIKE '%0123456789abcdef%'"), "0");

    std::optional<ServerLink> loaded = loadServerLink(*store);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->url, "https://mail.example.org/kivo");
    EXPECT_EQ(loaded->key, key);

    // Another user (another sealing key) can't use it: not linked there.
    setenv("XDG_CONFIG_HOME", dir.file("other-user").c_str(), 1);
    // The value is still stored, but it can't be opened with the other key. That counts as no link
    // and not as an error.
    EXPECT_FALSE(loadServerLink(*store));
}

TEST_F(StoredLinkTest, NoAddressOrNoKeyMeansNotLinked) {
    EXPECT_FALSE(loadServerLink(*store));
    saveServerLink(*store, {"https://mail.example.org/kivo", ""});
    // An empty key is stored as empty text and not sealed. The default "x" tells this from a
    // missing entry, which would give "x" back.
    EXPECT_EQ(store->getSetting("link.key", "x"), "");
    EXPECT_FALSE(loadServerLink(*store));
    // A text that was never sealed can't be opened either, and it too means not linked instead of
    // an exception.
    store->setSetting("link.key", "not sealed at all");
    EXPECT_FALSE(loadServerLink(*store));
    // The other half: a good key without an address is no link.
    saveServerLink(*store, {"", "kdk_0123456789abcdef0123456789abcdef"});
    EXPECT_FALSE(loadServerLink(*store));
}

}  // namespace
}  // namespace kivo
