// Keeping IMAP folders in step with Dovecot: the newest 200 messages with the server's flags and counters,
// following what another client does, and nothing written when nothing changed.
#include <gmock/gmock.h>

#include "net/imap_seqset.h"
#include "tests/sync/imap_mailbox_fixture.h"
#include "tests/sync/scripted_imap_mailbox.h"

namespace kivo {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testing::SizeIs;

// The tests compare three things: the rows in the store, what a second connection or doveadm reads
// from Dovecot, and the commands the Session sent. Changes to the folder are made past the
// Session, so that it can learn of them only from the server.
class FolderSyncTest : public test::ImapMailboxTest {
protected:
    // useServer() has to come first: other() takes its endpoint and login from the peers and the
    // user set there.
    FolderSyncTest() {
        useServer(test::ImapServer::Full);
        other().createFolder("Box");
    }

    std::vector<uint64_t> sync() { return session->syncFolder("Box", 200, false); }
    // UID SEARCH works on the selected folder, and this connection is shared with addFlag() and
    // other helpers, so "Box" is selected again at each call.
    std::vector<uint64_t> serverUids() {
        other().select("Box", true, true);
        return other().uidSearch({{"ALL", false}}, false);
    }
    std::vector<uint64_t> newest(size_t count) {
        const std::vector<uint64_t> all = serverUids();
        // Takes the tail of the list, which relies on the UIDs being in ascending order. Without
        // std::min a folder of 150 messages and a count of 200 would step back past the beginning
        // of the vector.
        return {all.end() - static_cast<ptrdiff_t>(std::min(count, all.size())), all.end()};
    }
    // +FLAGS and -FLAGS leave a message's other flags alone, so calls with overlapping lists add
    // up.
    void addFlag(const std::vector<uint64_t>& uids, const std::string& flag, bool on = true) {
        other().select("Box", false, true);
        other().storeFlags(uids, on ? "+FLAGS" : "-FLAGS", {flag});
    }
    // "<uid>:" and a letter for each of \Seen, \Flagged, \Answered and \Draft that is set (else "-").
    static std::string flagText(uint64_t uid, bool seen, bool flagged, bool answered, bool draft) {
        return std::to_string(uid) + ":" + (seen ? "s" : "-") + (flagged ? "f" : "-") +
               (answered ? "a" : "-") + (draft ? "d" : "-");
    }
    // Written in the same form as serverFlagTexts(), so that UIDs, flags and order can be compared
    // as one list.
    std::vector<std::string> storedFlagTexts() {
        std::vector<std::string> out;
        for (const StoredFlags& row : store->storedFlags(account.id, "Box"))
            out.push_back(flagText(row.uid, row.seen, row.flagged, row.answered, row.draft));
        return out;
    }
    std::vector<std::string> serverFlagTexts(size_t count) {
        std::vector<uint64_t> window = newest(count);
        std::vector<std::string> out;
        for (const auto& [uid, items] : other().fetch(uidSet(window), "(UID FLAGS)", true)) {
            bool seen = false, flagged = false, answered = false, draft = false;
            // Flag names are compared regardless of case, as IMAP defines them. A flag outside
            // these four, such as \Recent, does not show in the text.
            for (const ImapValue& flag : items.at("FLAGS").items) {
                seen = seen || iequals(flag.text, "\\Seen");
                flagged = flagged || iequals(flag.text, "\\Flagged");
                answered = answered || iequals(flag.text, "\\Answered");
                draft = draft || iequals(flag.text, "\\Draft");
            }
            out.push_back(flagText(uid, seen, flagged, answered, draft));
        }
        return out;
    }
    // Writes to the message rows and the folder counters from now on, counted by triggers of the file.
    void countWrites() {
        std::string sql = "CREATE TABLE writes (n INTEGER);";
        for (const char* table : {"msgs", "folder_state", "bodies"}) {
            for (const char* what : {"INSERT", "UPDATE", "DELETE"}) {
                sql += std::string("CREATE TRIGGER ") + table + "_" + what + " AFTER " + what + " ON " +
                       table + " BEGIN INSERT INTO writes VALUES (1); END;";
            }
        }
        raw().exec(sql);
    }
    int64_t writes() { return raw().number("SELECT COUNT(*) FROM writes"); }
    // Every UID from the list whose position is a multiple of `step`.
    static std::vector<uint64_t> every(const std::vector<uint64_t>& uids, size_t step) {
        std::vector<uint64_t> out;
        // A step of 3 gives positions 0, 3, 6 and so on. The step must be at least 1, as 0 would
        // stay on the first position.
        for (size_t i = 0; i < uids.size(); i += step) out.push_back(uids[i]);
        return out;
    }
    // The state's exists and messages are two separate fields, and both have to match doveadm's
    // one figure for messages.
    void expectCountersOfTheServer() {
        const FolderState state = store->folderState(account.id, "Box");
        EXPECT_EQ(state.uidvalidity, figure("uidvalidity", "Box"));
        EXPECT_EQ(state.uidnext, figure("uidnext", "Box"));
        EXPECT_EQ(state.exists, figure("messages", "Box"));
        EXPECT_EQ(state.messages, figure("messages", "Box"));
        EXPECT_EQ(state.unseen, figure("unseen", "Box"));
    }
};

TEST_F(FolderSyncTest, TheFirstSyncStoresTheNewest200AndTheSecondChangesNothing) {
    fill("Box", 500);
    const std::vector<uint64_t> all = serverUids();
    // The steps overlap inside the newest 200, which are positions 300 to 499: position 315 is a
    // multiple of 3, 5 and 7, so that message carries three flags at once and its text ends in
    // "sfa-".
    addFlag(every(all, 3), "\\Seen");
    addFlag(every(all, 5), "\\Flagged");
    addFlag(every(all, 7), "\\Answered");
    addFlag({all.back()}, "\\Draft");
    record();

    EXPECT_THAT(sync(), ElementsAreArray(newest(200)));
    EXPECT_THAT(storedFlagTexts(), ElementsAreArray(serverFlagTexts(200)));
    expectCountersOfTheServer();
    // 500 messages and a window of 200 start at sequence number 500 - 200 + 1 = 301. This first
    // pass asks for UIDs and flags only; the heads are then asked for by UID, for the messages the
    // store lacks.
    EXPECT_THAT(commandsLike("^FETCH "), ElementsAre("FETCH 301:* (UID FLAGS)"));
    const std::vector<std::string> heads = commandsLike("^UID FETCH ");
    // 200 missing heads go out as two commands of 100. The first covers positions 300 to 399, the
    // older half of the window.
    ASSERT_THAT(heads, SizeIs(2));
    std::vector<uint64_t> firstHundred(all.begin() + 300, all.begin() + 400);
    EXPECT_EQ(heads[0], "UID FETCH " + uidSet(firstHundred) +
                            " (UID FLAGS INTERNALDATE RFC822.SIZE ENVELOPE BODYSTRUCTURE)");
    const MsgHead newestRow = store->heads(account.id, "Box", 1, 0).at(0);
    EXPECT_EQ(newestRow.subject, "Message 500");
    EXPECT_EQ(newestRow.from.at(0).email, "s15@example.org");
    EXPECT_EQ(newestRow.date, 1710235230);

    // The triggers are set up after the first sync, so that the rows it wrote do not count.
    countWrites();
    EXPECT_THAT(sync(), IsEmpty());
    EXPECT_EQ(writes(), 0) << "nothing changed: nothing written";
    // The record still holds the first sync's commands. A total of 2 here means that the second
    // sync sent no UID FETCH, and the 2 below means that it sent one more flag FETCH.
    EXPECT_THAT(commandsLike("^UID FETCH "), SizeIs(2)) << "no heads fetched again";
    EXPECT_THAT(commandsLike("^FETCH "), SizeIs(2));
}

TEST_F(FolderSyncTest, WhatAnotherClientDoesIsFollowed) {
    fill("Box", 150);
    EXPECT_THAT(sync(), SizeIs(150));
    const std::vector<uint64_t> all = serverUids();
    addFlag({all[0], all[1]}, "\\Seen");
    addFlag({all[2]}, "\\Flagged");
    // Takes \Seen away again before the Session looks, so of the two messages marked above only
    // all[0] ends up seen.
    addFlag({all[1]}, "\\Seen", false);
    peers->doveadm({"expunge", "-u", user.name, "mailbox", "Box", "uid", std::to_string(all[10])});
    peers->doveadm({"move", "-u", user.name, "Archive", "mailbox", "Box", "uid", std::to_string(all[20])});
    record();

    EXPECT_THAT(sync(), IsEmpty()) << "nothing new to this PC";
    EXPECT_THAT(storedFlagTexts(), ElementsAreArray(serverFlagTexts(200)));
    // One message expunged and one moved away leave 150 - 2 = 148 rows: for this folder a move is
    // a removal like any other.
    EXPECT_THAT(store->uidsFrom(account.id, "Box", 0), SizeIs(148));
    expectCountersOfTheServer();
    EXPECT_THAT(commandsLike("^FETCH "), ElementsAre("FETCH 1:* (UID FLAGS)")) << "the window is the folder";
    EXPECT_THAT(commandsLike("^UID FETCH "), IsEmpty());
}

TEST_F(FolderSyncTest, OneNewMessageIsTheResultAndPushesTheOldestOut) {
    fill("Box", 200);
    sync();
    const uint64_t oldest = serverUids().front();
    // Numbering goes on at 201. The folder then holds 201 messages, the window starts at sequence
    // number 201 - 200 + 1 = 2, and the first message falls out.
    fill("Box", 1, "", 201);
    const uint64_t added = serverUids().back();
    EXPECT_THAT(sync(), ElementsAre(added));
    const std::vector<uint64_t> stored = store->uidsFrom(account.id, "Box", 0);
    EXPECT_THAT(stored, SizeIs(200));
    EXPECT_NE(stored.front(), oldest);
    EXPECT_EQ(stored.back(), added);
    expectCountersOfTheServer();
}

TEST_F(FolderSyncTest, ANewUidValidityClearsAndRefills) {
    fill("Box", 3);
    sync();
    const FolderState before = store->folderState(account.id, "Box");
    const std::vector<uint64_t> uids = store->uidsFrom(account.id, "Box", 0);
    // The body is saved under the old UIDVALIDITY, to show below that it goes together with the
    // rows.
    store->saveBody(account.id, "Box", before.uidvalidity, uids[0], "old body");
    peers->doveadm({"mailbox", "update", "-u", user.name, "--uid-validity",
                    std::to_string(before.uidvalidity + 100), "Box"});
    // The UIDs are the same numbers as before, yet under a new UIDVALIDITY an old UID no longer
    // identifies a message. Stored rows therefore cannot be matched by number, and all three are
    // returned as new.
    EXPECT_THAT(sync(), ElementsAreArray(uids)) << "everything counts as new";
    EXPECT_EQ(store->folderState(account.id, "Box").uidvalidity, before.uidvalidity + 100);
    EXPECT_FALSE(store->hasBody(account.id, "Box", before.uidvalidity, uids[0]));
    EXPECT_THAT(store->uidsFrom(account.id, "Box", 0), ElementsAreArray(uids));
}

TEST_F(FolderSyncTest, AFolderNeverSynchronisedClearsNothing) {
    fill("Box", 2);
    const std::vector<uint64_t> uids = serverUids();
    // Rows are stored with no folder state beside them, so there is no earlier UIDVALIDITY to
    // differ from. The server's value must not be taken for a change: the row and the body under 0
    // stay, and only the second message is new.
    store->saveHeads(account.id, "Box", {test::StoreTest::head(uids[0])});
    store->saveBody(account.id, "Box", 0, uids[0], "kept");
    EXPECT_THAT(sync(), ElementsAre(uids[1]));
    EXPECT_TRUE(store->hasBody(account.id, "Box", 0, uids[0]));
}

TEST_F(FolderSyncTest, AnEmptyFolderHasNoRowsAndNoFetch) {
    fill("Box", 2);
    sync();
    const std::vector<uint64_t> uids = serverUids();
    other().select("Box", false, true);
    other().deleteUids(uids);
    record();
    EXPECT_THAT(sync(), IsEmpty());
    EXPECT_THAT(store->uidsFrom(account.id, "Box", 0), IsEmpty());
    EXPECT_EQ(store->folderState(account.id, "Box").exists, 0u);
    // The pattern has no anchor, so it covers both FETCH and UID FETCH. In an empty folder there
    // is no message number that a range could start from.
    EXPECT_THAT(commandsLike("FETCH "), IsEmpty());
}

TEST_F(FolderSyncTest, CountersOfEverySelectableFolderComeFromStatus) {
    fill("Box", 3);
    addFlag({serverUids()[0]}, "\\Seen");
    fill("Archive", 2);
    // Creating the nested name leads to a parent "Deep" that holds no messages itself; the parent
    // must get no STATUS.
    other().createFolder("Deep/Er");
    session->refreshFolders();
    // Recognisable values are put in, so that a refresh that overwrote more than messages and
    // unseen would show.
    store->saveFolderState(account.id, "Box", FolderState{5, 6, 7, 0, 0});
    record();
    session->refreshCounts();
    const std::vector<std::string> asked = commandsLike("^STATUS ");
    EXPECT_THAT(asked, testing::Contains("STATUS \"Deep/Er\" (MESSAGES UNSEEN)"));
    EXPECT_THAT(asked, testing::Not(testing::Contains("STATUS \"Deep\" (MESSAGES UNSEEN)")));
    const FolderState box = store->folderState(account.id, "Box");
    EXPECT_EQ(box.uidvalidity, 5u) << "only the counters change";
    EXPECT_EQ(box.messages, 3u);
    // Three messages less the one marked \Seen.
    EXPECT_EQ(box.unseen, 2u);
    EXPECT_EQ(store->folderState(account.id, "Archive").messages, 2u);
    EXPECT_EQ(raw().number("SELECT COUNT(*) FROM folder_state WHERE folder='INBOX'"), 0) << "0 and 0: no row";
    const FolderCounts counts = session->folderCounts("Archive");
    EXPECT_EQ(counts.messages, 2u);
    EXPECT_EQ(counts.unseen, 2u);
}

using FolderSyncScriptedTest = test::StoreTest;

// A server that answers with more than was asked for leaves no more rows than the window.
TEST_F(FolderSyncScriptedTest, AServerSayingMoreThanAskedLeavesOnlyTheWindow) {
    namespace peer = test::peer;
    // The sign-in steps come first and use up the tags before A0004, so the tags below depend on
    // how many commands signing in takes.
    std::vector<test::PeerStep> script = test::scriptedSignIn();
    // With 4 messages and a window of 2 the flags are asked for from 4 - 2 + 1 = 3. The server
    // also reports UIDs 1 and 2 there, and later UID 9 among the heads; none of these may become a
    // row.
    script.insert(
        script.end(),
        {
            peer::readUntil("A0004 SELECT \"Box\"\r\n"),
            peer::send("* 4 EXISTS\r\n* OK [UIDVALIDITY 7] v\r\n* OK [UIDNEXT 5] n\r\nA0004 OK\r\n"),
            peer::readUntil("A0005 FETCH 3:* (UID FLAGS)\r\n"),
            peer::send(
                "* 1 FETCH (UID 1 FLAGS ())\r\n* 2 FETCH (UID 2 FLAGS ())\r\n* 3 FETCH (UID 3 FLAGS ())\r\n"
                "* 4 FETCH (UID 4 FLAGS (\\Seen))\r\nA0005 OK\r\n"),
            peer::readUntil(
                "A0006 UID FETCH 3:4 (UID FLAGS INTERNALDATE RFC822.SIZE ENVELOPE BODYSTRUCTURE)\r\n"),
            peer::send("* 3 FETCH (UID 3 FLAGS ())\r\n* 4 FETCH (UID 4 FLAGS (\\Seen))\r\n* 9 FETCH (UID 9 "
                       "FLAGS ())\r\n"
                       "A0006 OK\r\n"),
            peer::readUntil("A0007 STATUS \"Box\" (MESSAGES UNSEEN)\r\n"),
            peer::send("* STATUS Box (MESSAGES 4 UNSEEN 3)\r\nA0007 OK\r\n"),
            peer::readUntil("A0008 LOGOUT\r\n"),
            peer::send("* BYE\r\nA0008 OK\r\n"),
        });
    test::ScriptedPeer server(script);
    const Account account = test::scriptedMailbox(*store, server.port());
    {
        // The inner block ends the Session before waitDone(), since the script's last steps wait
        // for its LOGOUT.
        Session session(*store, *store->account(account.id));
        EXPECT_THAT(session.syncFolder("Box", 2, false), ElementsAre(3u, 4u));
    }
    EXPECT_THAT(store->uidsFrom(account.id, "Box", 0), ElementsAre(3u, 4u));
    // This is the STATUS figure for the whole folder. Counting the two stored rows would give 1,
    // as UID 4 is seen.
    EXPECT_EQ(store->folderState(account.id, "Box").unseen, 3u);
    EXPECT_TRUE(server.waitDone(5000));
}

}  // namespace
}  // namespace kivo
