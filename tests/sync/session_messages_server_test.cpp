// Messages of a server mailbox against the Kivo server double: the "raw" path, the body cache and flags.
#include <gmock/gmock.h>

#include "core/error.h"
#include "store/store.h"
#include "sync/session.h"
#include "tests/support/error_text.h"
#include "tests/support/read_file.h"
#include "tests/sync/server_session_fixture.h"

namespace kivo {
namespace {

using test::KivoFault;
using test::KivoServer;

// Each test starts with one message on the server and INBOX's state already in the store, so a
// session can look bodies up by UIDVALIDITY without a folder sync first.
class ServerMessagesTest : public test::ServerSessionTest {
protected:
    // The order matters: the server needs the raw text to hand out a UID, and the saved folder
    // state needs both the UID and the UIDVALIDITY.
    ServerMessagesTest() {
        raw = test::readFile(std::string(KIVO_FIXTURES) + "/mime/cid_pictures.eml");
        uid = server.addMessage(KivoServer::kMailbox, "INBOX", raw);
        uidvalidity =
            server.with([](test::KivoModel& m) { return m.mailboxes.at(1).folder("INBOX")->uidvalidity; });
        // Bodies are cached under this UIDVALIDITY, so it must be the server's own value or the
        // tests would look under another key.
        store->saveFolderState(account.id, "INBOX", {uidvalidity, uid + 1, 1, 1, 1});
    }

    std::string raw;
    uint64_t uid = 0;
    uint64_t uidvalidity = 0;
};

TEST_F(ServerMessagesTest, ALoadedMessageIsDecodedCachedAndOpensAgainWithoutTheServer) {
    auto s = session();
    // Nothing is cached yet, so the later hit can only come from the load in between.
    EXPECT_FALSE(s->cachedMessage("INBOX", uid));
    Message m = s->loadMessage("INBOX", uid, false);
    EXPECT_EQ(m.raw, raw);
    EXPECT_EQ(m.subject, "pictures");
    EXPECT_EQ(m.uidvalidity, uidvalidity);
    EXPECT_EQ(m.account, account.id);
    EXPECT_EQ(m.inlineImages.size(), 2u);
    const auto calls = server.log("raw");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args.get("folder").asString(), "INBOX");
    // The UIDs go as an array even for a single message: UID 5 would be sent as [5].
    EXPECT_EQ(calls[0].args.get("uids").dump(), "[" + std::to_string(uid) + "]");
    EXPECT_EQ(calls[0].args.get("uv").asInt(), int64_t(uidvalidity));
    EXPECT_TRUE(server.log("flag").empty()) << "no \\Seen without asking";

    // Every call fails from here on, so what is still returned has to come from the store.
    server.fault("*", KivoFault::HangUp, KivoServer::kForever);
    std::optional<Message> cached = s->cachedMessage("INBOX", uid);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->html, m.html);
    EXPECT_EQ(s->loadMessage("INBOX", uid, false).subject, "pictures");
    EXPECT_EQ(server.log("raw").size(), 1u);
}

TEST_F(ServerMessagesTest, FailuresReadAsTheUserShouldSeeThem) {
    auto s = session();
    // The server answers this call but has no such UID, which reads differently from a server that
    // can't be reached.
    EXPECT_EQ(test::errorText([&] { s->loadMessage("INBOX", uid + 7, false); }),
              "Message not found (it may have been moved or deleted)");
    server.fault("raw", KivoFault::HangUp);
    EXPECT_EQ(test::errorText([&] { s->loadMessage("INBOX", uid, false); }),
              "This message isn't on this PC yet, and the server can't be reached right now.");
    server.fault("raw", KivoFault::Unavailable);
    EXPECT_EQ(test::errorText([&] { s->loadMessage("INBOX", uid, false); }),
              "This message isn't on this PC yet, and the server can't be reached right now.");
    // Here the server did answer, so its own text is passed on instead of the one about being
    // unreachable used for the two faults above.
    server.fault("raw", KivoFault::NotFound);
    EXPECT_EQ(test::errorText([&] { s->loadMessage("INBOX", uid, false); }), "Not found");
    // A failed load leaves no body behind, so a later load asks the server again.
    EXPECT_FALSE(store->hasBody(account.id, "INBOX", uidvalidity, uid));
}

// Marking \Seen goes to the server as a "flag" change, queued while it can't be reached; the message
// opens either way.
TEST_F(ServerMessagesTest, MarkSeenIsSentOrQueuedAndNeverFailsTheLoad) {
    auto s = session();
    s->loadMessage("INBOX", uid, true);
    auto flags = server.log("flag");
    ASSERT_EQ(flags.size(), 1u);
    EXPECT_EQ(flags[0].args.get("flag").asString(), "seen");
    EXPECT_TRUE(flags[0].args.get("value").asBool());
    // The log only shows that the change was sent; the server's model shows that it was applied.
    EXPECT_TRUE(server.with([&](test::KivoModel& m) {
        return (m.mailboxes.at(1).folder("INBOX")->messages.at(uid).flags & test::kFlagSeen) != 0;
    }));

    // The first load cached the body, so the second one needs the server only for the flag, and
    // that change ends up in the queue.
    server.fault("*", KivoFault::HangUp, KivoServer::kForever);
    EXPECT_EQ(s->loadMessage("INBOX", uid, true).subject, "pictures");
    auto ops = store->ops(account.id);
    // One operation, not two: the change that reached the server directly was not queued as well.
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].action, "flag");
}

TEST_F(ServerMessagesTest, CachedMessagesNeedTheFolderState) {
    // The body is saved under UIDVALIDITY 0, the value an unknown folder reads as, so the keys
    // would match if 0 were not refused.
    store->saveBody(account.id, "Archive", 0, 5, raw);
    EXPECT_FALSE(session()->cachedMessage("Archive", 5)) << "a folder never synchronised has UIDVALIDITY 0";

    // After a UIDVALIDITY change the old body is not read again.
    store->saveBody(account.id, "INBOX", uidvalidity, uid, "Subject: old\r\n\r\nold body");
    EXPECT_EQ(session()->cachedMessage("INBOX", uid)->subject, "old");
    // Only the folder's UIDVALIDITY moves on. The body stays stored under the old value, where the
    // lookup no longer finds it.
    store->saveFolderState(account.id, "INBOX", {uidvalidity + 1, uid + 1, 1, 1, 1});
    EXPECT_FALSE(session()->cachedMessage("INBOX", uid));
}

TEST_F(ServerMessagesTest, DownloadBodiesAsksOnceForWhatIsMissing) {
    const uint64_t second = server.addMessage(KivoServer::kMailbox, "INBOX", "Subject: two\r\n\r\n2");
    auto s = session();
    // The result counts the bodies fetched, not the UIDs asked for: three are missing here, but
    // the server has only two of them.
    EXPECT_EQ(s->downloadBodies("INBOX", {uid, second, second + 50}), 2);
    ASSERT_EQ(server.log("raw").size(), 1u);
    EXPECT_EQ(server.log("raw")[0].args.get("uids").items().size(), 3u);
    EXPECT_TRUE(store->hasBody(account.id, "INBOX", uidvalidity, second));
    EXPECT_EQ(s->downloadBodies("INBOX", {uid, second}), 0);
    EXPECT_EQ(server.log("raw").size(), 1u) << "nothing sent when every body is cached";
    // The UID the server doesn't have is still missing from the cache, so it forces a request; a
    // cached one would send nothing and never meet the fault.
    server.fault("raw", KivoFault::Broken);
    EXPECT_THAT(test::errorText([&] { s->downloadBodies("INBOX", {second + 50}); }),
                testing::HasSubstr("error"));
}

TEST_F(ServerMessagesTest, SetFlagSendsOnlyTheFlagsTheServerKnows) {
    auto s = session();
    // This flag is dropped without an error, and the empty UID list after it sends nothing even
    // though its flag is known.
    s->setFlag("INBOX", {uid}, "\\Deleted", true);
    s->setFlag("INBOX", {}, "\\Seen", true);
    EXPECT_TRUE(server.log("flag").empty());
    // Flag names match in any letter case and are sent in lower case without the backslash:
    // \FLAGGED goes out as flagged.
    s->setFlag("INBOX", {uid}, "\\FLAGGED", true);
    s->setFlag("INBOX", {uid}, "\\answered", false);
    auto flags = server.log("flag");
    ASSERT_EQ(flags.size(), 2u);
    EXPECT_EQ(flags[0].args.get("flag").asString(), "flagged");
    EXPECT_EQ(flags[1].args.get("flag").asString(), "answered");
    EXPECT_FALSE(flags[1].args.get("value").asBool());
    EXPECT_FALSE(flags[1].args.get("op").asString().empty());
}

}  // namespace
}  // namespace kivo
