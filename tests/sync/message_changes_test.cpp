// Moving, trashing and deleting messages, marking a folder read, emptying it and filing messages on IMAP
// mailboxes, against Dovecot with and without MOVE and UIDPLUS.
#include <gmock/gmock.h>

#include <chrono>
#include <functional>

#include "tests/support/error_text.h"
#include "tests/sync/imap_mailbox_fixture.h"

namespace kivo {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

// Makes changes through a Session on Dovecot and checks many of the results over other(), a second
// connection, so the session's own view doesn't have to vouch for them. cache() first copies the
// server's UIDs into the store; a change must then show on the server and in the rows alike. Where
// the number or form of commands matters, record() comes first and commandsLike() picks the
// commands by pattern. These tests run once per server listed near the end; a second fixture
// covers a mailbox that starts without a trash folder.
class MessageChangesTest : public test::ImapMailboxTest,
                           public testing::WithParamInterface<test::ImapServer> {
protected:
    MessageChangesTest() {
        // The server has to be chosen before the session is first used, which the next line does.
        useServer(GetParam());
        session->refreshFolders();
    }

    // Stores rows for the folder's messages as a synchronisation would.
    std::vector<uint64_t> cache(const std::string& folder) {
        // The second argument is true where a test only reads the folder and false where it goes
        // on to store flags.
        other().select(folder, true, true);
        std::vector<uint64_t> uids = other().uidSearch({{"ALL", false}}, false);
        std::vector<MsgHead> heads;
        for (uint64_t uid : uids) heads.push_back(test::StoreTest::head(uid));
        // Saves rows only, no folder state: tests that look at uidvalidity, uidnext or the counts
        // save a state themselves or run a real sync.
        store->saveHeads(account.id, folder, heads);
        return uids;
    }
    bool fallback() const { return GetParam() == test::ImapServer::Fallback; }
};

TEST_P(MessageChangesTest, MovingTakesTheMessagesAndTheirRows) {
    fill("INBOX", 5);
    const std::vector<uint64_t> uids = cache("INBOX");
    // Starts after the set-up, so the counts below concern the moves alone.
    record();
    session->moveMessages("INBOX", {uids[1], uids[3]}, "Archive");
    EXPECT_EQ(onServer("INBOX"), 3u);
    EXPECT_EQ(onServer("Archive"), 2u);
    EXPECT_THAT(storedUids("INBOX"), ElementsAre(uids[0], uids[2], uids[4]));
    EXPECT_THAT(storedUids("Archive"), IsEmpty()) << "they come with the folder's next sync";
    // The same move takes one UID MOVE on the full server and one UID COPY on the fallback one,
    // never both.
    EXPECT_THAT(commandsLike("^UID MOVE "), SizeIs(fallback() ? 0 : 1));
    EXPECT_THAT(commandsLike("^UID COPY "), SizeIs(fallback() ? 1 : 0));

    session->moveMessages("INBOX", {uids[0]}, "INBOX");
    session->moveMessages("INBOX", {}, "Archive");
    EXPECT_EQ(onServer("INBOX"), 3u);
    EXPECT_THAT(storedUids("INBOX"), SizeIs(3));
    // The log keeps growing through the test, so a size of 1 is still the first move's command.
    EXPECT_THAT(commandsLike("^UID (MOVE|COPY) "), SizeIs(1)) << "nothing to move: nothing sent";
}

// Marked \Deleted by another client and left for its own expunge: a move (without MOVE: copy, mark and
// expunge) leaves it there, still marked.
TEST_P(MessageChangesTest, MovingSparesWhatAnotherClientMarkedDeleted) {
    fill("INBOX", 3);
    const std::vector<uint64_t> uids = cache("INBOX");
    other().select("INBOX", false, true);
    other().storeFlags({uids[2]}, "+FLAGS", {"\\Deleted"});
    // A plain EXPUNGE removes whatever is marked \Deleted in the folder, so on the server without
    // MOVE it would take uids[2] along with the moved message.
    session->moveMessages("INBOX", {uids[0]}, "Archive");
    EXPECT_EQ(onServer("Archive"), 1u);
    other().select("INBOX", true, true);
    EXPECT_THAT(other().uidSearch({{"ALL", false}}, false), ElementsAre(uids[1], uids[2]));
    // Also catches a move that lifts the other client's mark for its expunge and doesn't put it
    // back.
    EXPECT_THAT(other().uidSearch({{"DELETED", false}}, false), ElementsAre(uids[2]));
}

TEST_P(MessageChangesTest, TrashingMovesAndOnlyConfirmedTrashIsDeletedForGood) {
    fill("INBOX", 3);
    const std::vector<uint64_t> uids = cache("INBOX");
    session->trashMessages("INBOX", {uids[0], uids[1]});
    EXPECT_EQ(onServer("INBOX"), 1u);
    EXPECT_EQ(onServer("Trash"), 2u);
    EXPECT_THAT(storedUids("INBOX"), ElementsAre(uids[2]));

    // The moved messages have new UIDs in Trash and no rows there yet, so both are read afresh
    // before the next step.
    const std::vector<uint64_t> trashed = cache("Trash");
    EXPECT_EQ(test::errorText([&] { session->trashMessages("Trash", trashed); }),
              Session::kConfirmDeleteText);
    EXPECT_EQ(onServer("Trash"), 2u);
    EXPECT_THAT(storedUids("Trash"), SizeIs(2));
    // With the consent given as the third argument only the named message goes; the other keeps
    // its row and its place on the server.
    session->trashMessages("Trash", {trashed[0]}, true);
    EXPECT_EQ(onServer("Trash"), 1u);
    EXPECT_THAT(storedUids("Trash"), ElementsAre(trashed[1]));
}

TEST_P(MessageChangesTest, DeletingIsForGoodAndTouchesOnlyThoseMessages) {
    fill("INBOX", 4);
    const std::vector<uint64_t> uids = cache("INBOX");
    // Marked \Deleted by another client but not expunged: it stays, marked, with or without UIDPLUS.
    other().select("INBOX", false, true);
    other().storeFlags({uids[3]}, "+FLAGS", {"\\Deleted"});
    session->deleteMessages("INBOX", {uids[0], uids[1]});
    // Of 4 messages two are deleted; the untouched one and the one marked elsewhere remain.
    EXPECT_EQ(onServer("INBOX"), 2u);
    other().select("INBOX", true, true);
    EXPECT_THAT(other().uidSearch({{"DELETED", false}}, false), ElementsAre(uids[3]));
    EXPECT_EQ(onServer("Trash"), 0u);
    EXPECT_THAT(storedUids("INBOX"), ElementsAre(uids[2], uids[3]));
}

TEST_P(MessageChangesTest, DeletingReachesAMessageStoredAfterTheFolderWasSelected) {
    fill("INBOX", 2);
    std::vector<uint64_t> uids = cache("INBOX");
    session->deleteMessages("INBOX", {uids[0]});  // INBOX is now selected on the session's connection
    fill("INBOX", 1, "", 3);                      // another client stores one more
    // Read again, the list has the survivor at index 0 and the newcomer at index 1.
    uids = cache("INBOX");
    ASSERT_EQ(uids.size(), 2u);
    // The session selected INBOX before this message arrived, so the deletion must not be limited
    // to the messages known at that time.
    session->deleteMessages("INBOX", {uids[1]});
    EXPECT_EQ(onServer("INBOX"), 1u);
    EXPECT_THAT(storedUids("INBOX"), ElementsAre(uids[0]));
}

TEST_P(MessageChangesTest, MarkingAFolderReadStoresAtMost500UidsACommand) {
    fill("INBOX", 1200);
    fill("Archive", 3, "\\Seen");
    cache("INBOX");
    cache("Archive");
    // Starts the unseen count at 1200, so the 0 checked below can only come from markFolderRead().
    store->saveFolderState(account.id, "INBOX", FolderState{7, 1201, 1200, 1200, 1200});
    record();
    session->markFolderRead("INBOX");
    EXPECT_EQ(unseenOnServer("INBOX"), 0u);
    const std::vector<std::string> stores = commandsLike("^UID STORE ");
    // 1200 UIDs at 500 a command make 500 + 500 + 200, three commands. ASSERT, because stores[0]
    // is read next.
    ASSERT_THAT(stores, SizeIs(3));
    // With .SILENT the server needn't answer with the new flags of each message.
    EXPECT_THAT(stores[0], testing::EndsWith(" +FLAGS.SILENT (\\Seen)"));
    // The limit of 2000 lies above the 1200 rows, so none escapes the check; ASSERT stops at the
    // first failure instead of reporting hundreds.
    for (const MsgHead& head : store->heads(account.id, "INBOX", 2000, 0)) ASSERT_TRUE(head.seen);
    EXPECT_EQ(store->folderState(account.id, "INBOX").unseen, 0u);

    session->markFolderRead("Archive");
    // Still the three commands from INBOX.
    EXPECT_THAT(commandsLike("^UID STORE "), SizeIs(3)) << "nothing unseen: no STORE";
    for (const MsgHead& head : store->heads(account.id, "Archive", 10, 0)) EXPECT_TRUE(head.seen);
}

TEST_P(MessageChangesTest, EmptyingDeletesInChunksAndKeepsTheFolderIdentity) {
    fill("Archive", 1001);
    cache("Archive");
    // A cached body is kept under folder, uidvalidity and UID. Emptying must drop it with the
    // rows, or the text of a deleted message would stay on this PC.
    store->saveBody(account.id, "Archive", 7, 1, "raw");
    store->saveFolderState(account.id, "Archive", FolderState{7, 1002, 1001, 1001, 5});
    record();
    EXPECT_EQ(session->emptyFolder("Archive"), 1001);
    EXPECT_EQ(onServer("Archive"), 0u);
    // 1001 messages make chunks of 500, 500 and 1. The four backslashes are two in the pattern,
    // which match the single one in \Deleted.
    EXPECT_THAT(commandsLike("^UID STORE .*\\\\Deleted"), SizeIs(3));
    EXPECT_THAT(storedUids("Archive"), IsEmpty());
    EXPECT_FALSE(store->hasBody(account.id, "Archive", 7, 1));
    const FolderState state = store->folderState(account.id, "Archive");
    EXPECT_EQ(state.uidvalidity, 7u);
    // Keeping uidnext at 1002 records that UIDs up to 1001 are used up, though the folder is
    // empty.
    EXPECT_EQ(state.uidnext, 1002u);
    EXPECT_EQ(state.exists + state.messages + state.unseen, 0u);
}

TEST_P(MessageChangesTest, AnAppendedMessageReportsItsUidWhereTheServerSaysIt) {
    const int64_t uid = session->appendRaw("Drafts", test::numberedMessage(1), {"\\Draft", "\\Seen"});
    other().select("Drafts", true, true);
    // Searching by both flags finds the UID independently of the session and shows that the flags
    // arrived with the message.
    const std::vector<uint64_t> onDisk = other().uidSearch({{"DRAFT SEEN", false}}, false);
    ASSERT_THAT(onDisk, SizeIs(1));
    EXPECT_EQ(uid, static_cast<int64_t>(onDisk[0])) << "Dovecot says it also without announcing UIDPLUS";
    EXPECT_THAT(storedUids("Drafts"), IsEmpty()) << "the row comes with the next sync";
}

TEST_P(MessageChangesTest, TheSentCopyIsFiledOnce) {
    const std::string raw = test::numberedMessage(42);
    // The id is passed with a blank and a line end here and bare in the next call; both must mean
    // the same message, or a second copy would be filed.
    EXPECT_TRUE(session->appendUnlessPresent("Sent", raw, " <m42@example.org>\r\n", {"\\Seen"}, 0));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(session->appendUnlessPresent("Sent", raw, "<m42@example.org>", {"\\Seen"}, 4000));
    // The bound is far below the 4000 passed as last argument, so a call that waited that many
    // milliseconds before answering would fail.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(800)) << "found at once";
    EXPECT_EQ(onServer("Sent"), 1u);
    EXPECT_THAT(session->findByMessageId("Sent", "<m42@example.org>"), SizeIs(1));
    EXPECT_THAT(session->findByMessageId("Sent", "<m43@example.org>"), IsEmpty());

    record();
    EXPECT_THAT(session->findByMessageId("Sent", " \t\r\n"), IsEmpty());
    EXPECT_THAT(session->findByMessageId("Sent", "<\"odd\\id\"@example.org>"), IsEmpty());
    // In an IMAP quoted string a quote and a backslash each need a backslash before them:
    // <"odd\id"@example.org> is sent as <\"odd\\id\"@example.org> between quotes.
    EXPECT_THAT(commandsLike("SEARCH"),
                ElementsAre("UID SEARCH HEADER Message-ID \"<\\\"odd\\\\id\\\"@example.org>\""))
        << "blanks ask nothing; a quoted id travels escaped";
}

TEST_P(MessageChangesTest, AFailedChangeLeavesTheRows) {
    fill("INBOX", 2);
    const std::vector<uint64_t> uids = cache("INBOX");
    // The source and the UIDs are valid and only the target is missing, so the server itself has
    // to refuse; the rows may go only after it has agreed.
    EXPECT_THAT(test::errorText([&] { session->moveMessages("INBOX", uids, "No such folder"); }),
                testing::StartsWith("IMAP "));
    EXPECT_THAT(storedUids("INBOX"), SizeIs(2));
    EXPECT_EQ(onServer("INBOX"), 2u);
}

// Another program replaced the folder (a new UIDVALIDITY): the UIDs this PC holds name other messages now,
// so no change by UID touches any of them; the folder is read again and the user is told.
TEST_P(MessageChangesTest, AfterTheFolderWasReplacedChangesByUidChangeNothing) {
    fill("INBOX", 3);
    // A real sync and not cache(): the store must hold the folder's actual UIDVALIDITY, as the
    // session can notice a replacement only by comparing with it.
    session->syncFolder("INBOX", 200, false);
    const std::vector<uint64_t> uids = storedUids("INBOX");
    struct Change {
        const char* what;
        std::function<void()> make;
    } changes[] = {
        {"move",
         [&] {
             session->moveMessages("INBOX", {uids[0], uids[1]}, "Archive");
         }},
        {"trash", [&] { session->trashMessages("INBOX", {uids[0]}); }},
        {"delete", [&] { session->deleteMessages("INBOX", {uids[1]}); }},
        {"flag", [&] { session->setFlag("INBOX", {uids[2]}, "\\Flagged", true); }},
        {"read", [&] { session->setFlag("INBOX", {uids[2]}, "\\Seen", true); }},
        {"open and read", [&] { session->loadMessage("INBOX", uids[0], true); }},
    };
    // Each round starts from a store that matches the folder, since the failed change before it
    // had the folder read again; the update below then puts them at odds once more.
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        const uint64_t validity = figure("uidvalidity", "INBOX") + 10;
        peers->doveadm(
            {"mailbox", "update", "-u", user.name, "--uid-validity", std::to_string(validity), "INBOX"});
        session->dropImap();  // a lane's next job connects anew
        EXPECT_THAT(test::errorText(change.make),
                    testing::HasSubstr("INBOX was replaced on the server, so nothing was changed"));
        EXPECT_EQ(onServer("INBOX"), 3u);
        // Covers the two changes that would set \Seen, one of them by merely opening a message.
        EXPECT_EQ(unseenOnServer("INBOX"), 3u);
        EXPECT_EQ(onServer("Archive") + onServer("Trash"), 0u);
        EXPECT_EQ(store->folderState(account.id, "INBOX").uidvalidity, validity) << "read again";
        EXPECT_THAT(storedUids("INBOX"), SizeIs(3));
    }
    other().select("INBOX", true, true);
    EXPECT_THAT(other().uidSearch({{"FLAGGED", false}}, false), IsEmpty());
    // Takes the UID from the rows as read again, not from the list made before the replacements.
    session->moveMessages("INBOX", {storedUids("INBOX")[0]}, "Archive");
    EXPECT_EQ(onServer("Archive"), 1u) << "under the folder's new numbers changes go through";
}

// The last argument names each run after its server; a test name may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Servers, MessageChangesTest,
                         testing::Values(test::ImapServer::Full, test::ImapServer::Fallback),
                         [](const auto& info) { return std::string(test::serverName(info.param)); });

// A mailbox without a trash folder gets one: trashing never deletes for good by itself.
class TrashWithoutTrashFolderTest : public test::ImapMailboxTest {
protected:
    TrashWithoutTrashFolderTest() {
        useServer(test::ImapServer::InboxDot);
        // Made before the refresh so that the session's folder list includes it. It lies under
        // INBOX with a dot, the form the new trash folder must take too.
        other().createFolder("INBOX.Sent");
        session->refreshFolders();
    }
};

TEST_F(TrashWithoutTrashFolderTest, TrashingMakesTheTrashFolderAndMovesThere) {
    fill("INBOX", 2);
    other().select("INBOX", true, true);
    // The UIDs come straight from the server; no rows are stored in this test.
    const std::vector<uint64_t> uids = other().uidSearch({{"ALL", false}}, false);
    session->trashMessages("INBOX", uids);
    EXPECT_EQ(onServer("INBOX"), 0u);
    EXPECT_EQ(onServer("INBOX.Trash"), 2u);
    // The role must be known right after the trashing, without another refreshFolders(), so that
    // the next one finds the folder.
    EXPECT_EQ(session->folderRoles().at("trash"), "INBOX.Trash");
}

}  // namespace
}  // namespace kivo
