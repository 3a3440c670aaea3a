// The compose window of a mailbox on the Kivo server, against the server double: drafts named by the
// window's draft key, kept on this PC while the server is away, and a send that drops the window's queued
// draft stores once the server has the message, so the server never receives a stale draft; a refused
// send keeps them and the message.

#include <gmock/gmock.h>

#include "core/base64.h"
#include "tests/sync/server_session_fixture.h"
#include "tests/windows/compose/compose_fixture.h"
#include "ui/wide_text.h"

namespace kivo::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

class ComposeServerTest : public ComposeTest {
protected:
    ComposeServerTest() {
        Account a = linkServerMailbox(*store, server);
        a.name = "Alice";
        id = addMailbox(a);
    }
    ~ComposeServerTest() override {
        windows.clear();
        host.reset();  // the lanes stop before the server goes
    }

    ComposeWindow& write(const std::u16string& to, const std::u16string& body) {
        ComposeInit init;
        init.accountId = id;
        ComposeWindow& w = open(init);
        type(w, to);
        w.focusField(&w.subjectField);
        type(w, u"Plans");
        w.focusArea(&w.bodyArea);
        type(w, body);
        return w;
    }
    bool idle(ComposeWindow& w) {
        return settle(20000, [&] { return w.busy == ComposeBusy::Idle; });
    }
    // The raw messages in the server's drafts folder.
    std::vector<std::string> serverDrafts() {
        return server.with([](test::KivoModel& m) {
            std::vector<std::string> raws;
            for (const auto& [uid, message] : m.mailboxes.at(KivoServer::kMailbox).folder("Drafts")->messages)
                raws.push_back(message.raw);
            return raws;
        });
    }
    std::vector<std::string> queued() {
        std::vector<std::string> actions;
        for (const OfflineOp& op : store->ops(id)) actions.push_back(op.action);
        return actions;
    }
    void goOffline() { server.fault("*", KivoFault::HangUp, KivoServer::kForever); }

    KivoServer server;
    int64_t id = 0;
};

TEST_F(ComposeServerTest, DraftsAreReplacedOnTheServerByTheWindowsKey) {
    ComposeWindow& w = write(u"bob@example.test", u"First");
    w.saveDraft(false);
    ASSERT_TRUE(idle(w));
    EXPECT_FALSE(w.statusIsError) << toUtf8(w.status);
    ASSERT_EQ(serverDrafts().size(), 1u);
    EXPECT_EQ(serverDrafts()[0].rfind("X-Kivo-Draft: " + w.draftKey + "\r\n", 0), 0u);
    EXPECT_NE(w.draftUid, 0u);
    EXPECT_EQ(w.draftFolder, "Drafts");
    type(w, u" and second");
    w.saveDraft(false);
    ASSERT_TRUE(idle(w));
    ASSERT_EQ(serverDrafts().size(), 1u);
    EXPECT_THAT(serverDrafts()[0], HasSubstr("First and second"));
    EXPECT_THAT(toUtf8(w.status), testing::StartsWith("Draft saved "));
}

TEST_F(ComposeServerTest, AwayTheDraftStaysHereAndTheSendDropsItsQueuedStores) {
    goOffline();
    ComposeWindow& w = write(u"bob@example.test", u"Written offline");
    w.saveDraft(false);
    ASSERT_TRUE(idle(w));
    EXPECT_EQ(w.status, u"Draft kept on this PC \u2014 it goes to the server when it can be reached");
    EXPECT_FALSE(w.statusIsError);
    EXPECT_EQ(w.draftAccount, id);
    EXPECT_EQ(w.draftUid, 0u);
    type(w, u", and more");
    w.saveDraft(true);
    ASSERT_TRUE(idle(w));
    EXPECT_THAT(queued(), ElementsAre("append_raw"));  // the second store took the first one's place

    w.send();
    ASSERT_TRUE(settle(20000, [&] { return !host->sent.empty() || w.statusIsError; })) << toUtf8(w.status);
    EXPECT_EQ(w.hwnd, 0u);
    EXPECT_THAT(host->mainToasts,
                ElementsAre(u"The server can't be reached \u2014 the message goes out as soon as it can"));
    EXPECT_THAT(queued(), ElementsAre("send_raw"));

    // Back again: the send goes out once, and no draft of it ever reaches the server.
    server.clearFaults();
    Session replay(*store, *store->account(id));
    EXPECT_THAT(replay.replayOps(), IsEmpty());
    EXPECT_THAT(queued(), IsEmpty());
    for (const test::KivoRecord& r : server.log("append_raw")) EXPECT_EQ(r.fault, "hang-up");  // none arrived
    EXPECT_TRUE(serverDrafts().empty());
    const auto sent =
        server.with([](test::KivoModel& m) { return m.mailboxes.at(KivoServer::kMailbox).sent; });
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(host->sent.size(), 1u);
    EXPECT_THAT(host->sent[0].raw, HasSubstr("Written offline, and more"));
}

// The server turns the message down after the window's draft waited offline: the draft is not dropped
// (it reaches the server), the message as sent stays on this PC as a draft, and the window stays open
// saying so. The next send that goes through takes both away.
TEST_F(ComposeServerTest, ARefusedSendKeepsTheDraftAndTheMessage) {
    goOffline();
    ComposeWindow& w = write(u"bob@example.test", u"Written offline");
    w.saveDraft(false);
    ASSERT_TRUE(idle(w));
    ASSERT_THAT(queued(), ElementsAre("append_raw"));
    server.clearFaults();
    server.script("send_raw",
                  test::TestReply::json(403, R"({"ok":false,"error":"Sending is off for this mailbox"})"));

    w.send();
    ASSERT_TRUE(settle(20000, [&] { return w.busy == ComposeBusy::Idle; }));
    EXPECT_EQ(w.status,
              u"Not sent: Sending is off for this mailbox \u2014 the message is kept as a draft on this PC");
    EXPECT_TRUE(w.statusIsError);
    EXPECT_NE(w.hwnd, 0u) << "the window stays open";
    EXPECT_TRUE(host->sent.empty());
    EXPECT_THAT(queued(), IsEmpty());
    ASSERT_EQ(serverDrafts().size(), 1u);
    EXPECT_THAT(serverDrafts()[0], HasSubstr("Written offline"));
    auto kept = store->localDrafts(id);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_THAT(kept[0].raw, HasSubstr("Written offline"));
    EXPECT_THAT(kept[0].raw, HasSubstr("To: bob@example.test"));
    EXPECT_EQ(kept[0].reason, "Not sent: Sending is off for this mailbox");

    w.send();
    ASSERT_TRUE(settle(20000, [&] { return !host->sent.empty() || w.statusIsError; })) << toUtf8(w.status);
    EXPECT_FALSE(w.statusIsError) << toUtf8(w.status);
    EXPECT_TRUE(store->localDrafts(id).empty());
    EXPECT_TRUE(settle(10000, [&] { return serverDrafts().empty(); }));
}

TEST_F(ComposeServerTest, OnlineSendRemovesTheDraftAndShowsTheServersWarnings) {
    server.with([](test::KivoModel& m) {
        m.mailboxes.at(KivoServer::kMailbox).sendWarnings = {"Copy to Sent is delayed"};
        return 0;
    });
    ComposeWindow& w = write(u"bob@example.test", u"Hello");
    w.showBccRow();
    type(w, u"carol@example.test");
    w.saveDraft(false);
    ASSERT_TRUE(idle(w));
    ASSERT_EQ(serverDrafts().size(), 1u);
    w.send();
    ASSERT_TRUE(settle(20000, [&] { return !host->sent.empty() || w.statusIsError; })) << toUtf8(w.status);
    EXPECT_THAT(host->mainToasts, ElementsAre(u"Copy to Sent is delayed"));
    // The server had the copy to keep, Bcc included, with the recipients of all three fields.
    const Json args = server.log("send_raw").back().args;
    EXPECT_THAT(base64Decode(args.get("raw").asString()), HasSubstr("Bcc: carol@example.test"));
    EXPECT_EQ(args.get("rcpts").dump(), R"(["bob@example.test","carol@example.test"])");
    EXPECT_TRUE(settle(10000, [&] { return serverDrafts().empty(); }));
}

}  // namespace
}  // namespace kivo::test
