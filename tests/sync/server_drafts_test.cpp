// Drafts and sending of a server mailbox against the Kivo server double: drafts filed by their key, saves
// made offline collapsing to one, a sent message delivered exactly once, refusals told and mail kept.
#include <gmock/gmock.h>

#include <chrono>
#include <thread>

#include "core/base64.h"
#include "core/error.h"
#include "store/store.h"
#include "tests/support/error_text.h"
#include "tests/sync/server_session_fixture.h"

namespace kivo::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// Each test gets a fresh session on the fixture's server and store, with the warnings it raises
// collected in warned. The helpers look at both ends: queuedKeys reads the local queue,
// serverDrafts and sentCount the server's model.
class ServerDraftsTest : public ServerSessionTest {
protected:
    ServerDraftsTest() {
        s = session();
        s->onWarning = [this](const std::string& text) { warned.push_back(text); };
    }

    static std::string draft(const std::string& key, const std::string& body) {
        return "X-Kivo-Draft: " + key + "\r\nMessage-ID: <m-" + key +
               "@example.test>\r\nSubject: Plans\r\n\r\n" + body;
    }
    // The bodies in the server's drafts folder, oldest first.
    std::vector<std::string> serverDrafts() {
        // The bodies are copied out inside the callback, so the result doesn't refer to the
        // server's model once with returns.
        return server.with([](test::KivoModel& m) {
            std::vector<std::string> bodies;
            for (const auto& [uid, message] : m.mailboxes.at(KivoServer::kMailbox).folder("Drafts")->messages)
                bodies.push_back(message.raw.substr(message.raw.find("\r\n\r\n") + 4));
            return bodies;
        });
    }
    size_t sentCount() {
        return server.with(
            [](test::KivoModel& m) { return m.mailboxes.at(KivoServer::kMailbox).sent.size(); });
    }
    // The draft keys of the queued saves, oldest first.
    std::vector<std::string> queuedKeys() {
        std::vector<std::string> keys;
        // Other kinds of queued operation are skipped, so sends waiting in the same queue don't
        // show up among the draft keys.
        for (const OfflineOp& op : store->ops(account.id))
            if (op.action == "append_raw") keys.push_back(Json::parse(op.args).get("dkey").asString());
        return keys;
    }
    // Applies to every action and lasts until comeBack.
    void goOffline() { server.fault("*", KivoFault::HangUp, KivoServer::kForever); }
    // Clears the faults set for single actions too, so a test that wants one during replay sets it
    // after this call.
    void comeBack() { server.clearFaults(); }

    std::unique_ptr<Session> s;
    std::vector<std::string> warned;
};

TEST_F(ServerDraftsTest, ADraftIsFiledUnderItsHeaderKeyElseItsMessageIdElseNone) {
    // The header name matches in any case and its value is trimmed. A blank header value falls
    // through to the Message-ID, also trimmed, with its angle brackets kept. In the last row the
    // filler alone is 70000 bytes, which puts the key past 65536.
    struct {
        std::string raw;
        const char* dkey;  // null: no "dkey" member
    } cases[] = {
        {"X-Kivo-Draft:   d-17 \t\r\nMessage-ID: <a@x>\r\n\r\nbody", "d-17"},
        {"x-kivo-draft: d-18\r\n\r\nbody", "d-18"},
        {"X-Kivo-Draft:  \r\nMessage-ID:  <a@x> \r\n\r\nbody", "<a@x>"},
        {"Subject: none\r\n\r\nbody", nullptr},
        // Beyond the first 64 KiB the header is not looked for.
        {"X-Filler: " + std::string(70000, 'f') + "\r\nX-Kivo-Draft: late\r\n\r\nbody", nullptr},
    };
    for (const auto& c : cases) {
        std::string folder = "unset";
        EXPECT_GT(s->saveServerDraft(c.raw, 0, &folder), 0);
        EXPECT_EQ(folder, "Drafts");
        // The request names the folder by role, while the caller gets back the real name the
        // server filed it under.
        const Json args = server.log("append_raw").back().args;
        EXPECT_EQ(args.get("folder").asString(), "role:drafts");
        EXPECT_EQ(base64Decode(args.get("raw").asString()), c.raw);
        EXPECT_EQ(args.get("flags").dump(), R"(["\\Draft","\\Seen"])");
        // The default of -1 tells a missing member from a real 0, so "replace" has to be sent even
        // when there is nothing to replace.
        EXPECT_EQ(args.get("replace").asInt(-1), 0);
        EXPECT_EQ(args.has("dkey"), c.dkey != nullptr) << c.raw.substr(0, 40);
        if (c.dkey) {
            EXPECT_EQ(args.get("dkey").asString(), c.dkey);
        }
    }
}

// Saved once while the server can be reached (its uid back), then twice while it can't.
TEST_F(ServerDraftsTest, SavesMadeOfflineCollapseToOneCarryingTheFirstReplace) {
    const int64_t uid = s->saveServerDraft(draft("d1", "first"), 0);
    ASSERT_GT(uid, 0);
    goOffline();
    std::string folder = "unset";
    // No uid is known for a save that was only queued, hence 0, and the folder name is cleared
    // rather than left at "unset".
    EXPECT_EQ(s->saveServerDraft(draft("d1", "second"), uid, &folder), 0);
    EXPECT_EQ(folder, "");
    // This save brings no uid to replace. The merged operation must take the new body but keep the
    // earlier uid, or the replay would leave "first" on the server beside "third".
    EXPECT_EQ(s->saveServerDraft(draft("d1", "third"), 0), 0);
    const auto ops = store->ops(account.id);
    ASSERT_EQ(ops.size(), 1u);
    const Json queued = Json::parse(ops[0].args);
    EXPECT_EQ(queued.get("replace").asInt(), uid);
    EXPECT_THAT(base64Decode(queued.get("raw").asString()), HasSubstr("third"));

    comeBack();
    EXPECT_THAT(s->replayOps(), IsEmpty());
    // One draft left shows that the replay replaced the copy saved before going offline.
    EXPECT_THAT(serverDrafts(), ElementsAre("third"));
}

TEST_F(ServerDraftsTest, DroppingAQueuedDraftRemovesOnlyItsOwnSaves) {
    goOffline();
    s->saveServerDraft(draft("d1", "one"), 0);
    s->saveServerDraft(draft("d2", "two"), 0);
    // Has no X-Kivo-Draft header, so its key is "<d1>" with the brackets, which must not be
    // confused with "d1".
    s->saveServerDraft("Message-ID: <d1>\r\n\r\nkeyed by its id", 0);
    ASSERT_THAT(queuedKeys(), ElementsAre("d1", "d2", "<d1>"));
    // An empty key matches nothing; it doesn't mean all drafts.
    s->dropQueuedDraft("");
    EXPECT_THAT(queuedKeys(), ElementsAre("d1", "d2", "<d1>"));
    // Keys are compared whole and by case: neither "D1" nor the prefix "d" removes "d1".
    s->dropQueuedDraft("D1");
    s->dropQueuedDraft("d");
    EXPECT_THAT(queuedKeys(), ElementsAre("d1", "d2", "<d1>"));
    s->dropQueuedDraft("d1");
    EXPECT_THAT(queuedKeys(), ElementsAre("d2", "<d1>"));
    comeBack();
    EXPECT_THAT(s->replayOps(), IsEmpty());
    EXPECT_THAT(serverDrafts(), ElementsAre("two", "keyed by its id"));
}

// While a replay of another Session of the mailbox holds the queue, the saves stay where they are.
TEST_F(ServerDraftsTest, DroppingAQueuedDraftWaitsForTheQueueLock) {
    goOffline();
    s->saveServerDraft(draft("d1", "one"), 0);
    auto other = session();
    // Taken through another Session, which works only because sessions of one mailbox share the
    // queue lock. The drop runs on its own thread, as this one holds the lock while it checks the
    // queue.
    std::unique_lock replaying(other->queueLock());
    std::thread dropping([&] { s->dropQueuedDraft("d1"); });
    // Gives the other thread time to reach the lock. The check below reads the store directly and
    // so doesn't need the lock itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_THAT(queuedKeys(), ElementsAre("d1"));
    // Has to come before join: the dropping thread can't finish while the lock is held here.
    replaying.unlock();
    dropping.join();
    EXPECT_THAT(queuedKeys(), IsEmpty());
}

TEST_F(ServerDraftsTest, ASendTheServerTakesReturnsTrueWithItsWarningsInOrder) {
    server.with([](test::KivoModel& m) {
        m.mailboxes.at(KivoServer::kMailbox).sendWarnings = {"Bob's mailbox is full", "Sent without DKIM"};
    });
    // Starts with an entry to show that the server's warnings are appended and the caller's own
    // are kept.
    std::vector<std::string> warnings = {"earlier"};
    EXPECT_TRUE(s->sendViaServer("Subject: hi\r\n\r\nHello\r\n", {"bob@example.test", "carol@example.test"},
                                 &warnings));
    EXPECT_THAT(warnings, ElementsAre("earlier", "Bob's mailbox is full", "Sent without DKIM"));
    const Json args = server.log("send_raw").back().args;
    EXPECT_EQ(args.get("rcpts").dump(), R"(["bob@example.test","carol@example.test"])");
    EXPECT_EQ(base64Decode(args.get("raw").asString()), "Subject: hi\r\n\r\nHello\r\n");
    EXPECT_EQ(sentCount(), 1u);
}

// Offline: queued; back online, the answer of the first replay is lost on the way, and the message still
// goes out exactly once.
TEST_F(ServerDraftsTest, AnOfflineSendIsQueuedAndDeliveredExactlyOnceAfterReconnection) {
    server.with([](test::KivoModel& m) { m.mailboxes.at(KivoServer::kMailbox).sendWarnings = {"w"}; });
    goOffline();
    std::vector<std::string> warnings;
    // False means queued rather than sent. The server's warning "w" can't arrive yet, as no answer
    // came back.
    EXPECT_FALSE(s->sendViaServer("Subject: hi\r\n\r\nHello\r\n", {"bob@example.test"}, &warnings));
    EXPECT_THAT(warnings, IsEmpty());
    ASSERT_EQ(store->opCount(account.id), 1);
    // The id is stored with the queued operation, so every attempt carries the same one. That lets
    // the server recognise a repeat and answer it without delivering again.
    const std::string opId = Json::parse(store->ops(account.id)[0].args).get("op").asString();

    comeBack();
    // Holds for one request only; the second replay below gets through without clearing it.
    server.fault("send_raw", KivoFault::Stall);
    bool stalled = false;
    // A lost answer is reported through stalled, not as a refusal, and the operation stays queued
    // because its outcome is unknown here.
    EXPECT_THAT(s->replayOps(&stalled), IsEmpty());
    EXPECT_TRUE(stalled);
    EXPECT_EQ(store->opCount(account.id), 1);
    EXPECT_THAT(s->replayOps(&stalled), IsEmpty());
    EXPECT_FALSE(stalled);
    EXPECT_EQ(store->opCount(account.id), 0);
    // Three requests, but one delivery under the id and one sent message.
    EXPECT_EQ(server.log("send_raw").size(), 3u);  // offline, stalled, answered from memory
    EXPECT_EQ(server.deliveries(opId), 1);
    EXPECT_EQ(sentCount(), 1u);
}

TEST_F(ServerDraftsTest, AQueuedSendTheServerRefusesReachesTheUserAndItsMessageIsKept) {
    const std::string raw = "Subject: Plans\r\n\r\nSee you\r\n";
    goOffline();
    EXPECT_FALSE(s->sendViaServer(raw, {"bob@example.test"}));
    comeBack();
    // Unlike a hang-up, this is an answer: the server said no, so trying again is pointless. The
    // operation leaves the queue and the message moves to the local drafts, where the user can
    // still find it.
    server.fault("send_raw", KivoFault::NotFound);
    const std::string told = "Couldn't send a message made while offline: Not found";
    // The same text is both returned by replayOps and passed to onWarning.
    EXPECT_THAT(s->replayOps(), ElementsAre(told));
    EXPECT_THAT(warned, ElementsAre(told));
    EXPECT_EQ(store->opCount(account.id), 0);
    const auto kept = store->localDrafts(account.id);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].raw, raw);
    EXPECT_EQ(sentCount(), 0u);
}

// Two sends with equal content and recipients are still two messages, unlike draft saves, which
// collapse by key.
TEST_F(ServerDraftsTest, QueuedSendsAreNeverMerged) {
    goOffline();
    EXPECT_FALSE(s->sendViaServer("Subject: same\r\n\r\nx", {"bob@example.test"}));
    EXPECT_FALSE(s->sendViaServer("Subject: same\r\n\r\nx", {"bob@example.test"}));
    EXPECT_EQ(store->opCount(account.id), 2);
    comeBack();
    EXPECT_THAT(s->replayOps(), IsEmpty());
    EXPECT_EQ(sentCount(), 2u);
}

// A recipient that would add an SMTP command or a header of its own goes nowhere, not even into the queue.
TEST_F(ServerDraftsTest, ARecipientFailingTheAddressCheckIsRefusedBeforeAnythingIsSent) {
    for (const char* bad : {"bob@example.test\r\nRCPT TO:<eve@evil.example>", "bob@example.test>", "<bob@x>",
                            "bob @example.test", "bob@example.test\nBcc: eve"}) {
        EXPECT_EQ(test::errorText([&] {
                      s->sendViaServer("Subject: x\r\n\r\nx", {"ok@example.test", bad});
                  }),
                  std::string("Invalid address: ") + bad);
    }
    // Offline the same check has to run before queueing, or the bad address would sit in the queue
    // until the next replay.
    goOffline();
    EXPECT_THROW(s->sendViaServer("Subject: x\r\n\r\nx", {"eve@x\r\n"}), Error);
    EXPECT_EQ(store->opCount(account.id), 0);
    // Covers the whole test, the attempts made online included: no send request ever reached the
    // server.
    EXPECT_THAT(server.log("send_raw"), IsEmpty());
}

}  // namespace
}  // namespace kivo::test
