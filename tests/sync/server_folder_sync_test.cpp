// Mirroring the folders of a server mailbox from the Kivo server double: the full and quick forms of
// "sync", paging, a reset, what queued changes hold back, the counters and the bodies fetched ahead.
#include <gmock/gmock.h>

#include <ctime>

#include "core/base64.h"
#include "core/error.h"
#include "net/imap.h"
#include "net/server_link.h"
#include "tests/support/error_text.h"
#include "tests/sync/server_session_fixture.h"

namespace kivo {
namespace {

using test::KivoCall;
using test::KivoFault;
using test::KivoModel;
using test::KivoRecord;
using test::KivoServer;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testing::SizeIs;

// Each test starts with one Session on a linked server mailbox. Changes go into the double through
// add() and model(), sync() carries them over, and the checks read both ends: rows() and seen()
// look into the local Store, syncs() into the requests that the double logged.
class ServerFolderSyncTest : public test::ServerSessionTest {
protected:
    ServerFolderSyncTest() { s = session(); }

    // Puts the message into the double and returns its UID there; the local Store doesn't know it
    // until a sync. The number n makes subject and body distinguishable, and without flags the
    // message counts as unread.
    uint64_t add(const std::string& folder, int n, uint32_t flags = 0) {
        return server.addMessage(KivoServer::kMailbox, folder,
                                 "From: Ann <ann@example.org>\r\nSubject: Note " + std::to_string(n) +
                                     "\r\n\r\nBody " + std::to_string(n) + "\r\n",
                                 0, flags);
    }
    // Runs f on the double's INBOX inside server.with. The plain auto return type hands the result
    // back by value, so a caller gets a copy of a field and no reference into the model.
    template <class F>
    auto model(F&& f) {
        return server.with(
            [&](KivoModel& m) { return f(*m.mailboxes.at(KivoServer::kMailbox).folder("INBOX")); });
    }
    // The tests rely on ascending UIDs here: front() is the oldest message and back() the newest.
    std::vector<uint64_t> rows() { return store->uidsFrom(account.id, "INBOX", 0); }
    std::vector<KivoRecord> syncs() { return server.log("sync"); }
    std::vector<uint64_t> sync(bool quick) { return s->syncFolder("INBOX", 200, quick); }
    // Answers false for a UID without a row as well as for an unread one, so a test that expects
    // false must also check that the row is still there.
    bool seen(uint64_t uid) {
        for (const StoredFlags& row : store->storedFlags(account.id, "INBOX"))
            if (row.uid == uid) return row.seen;
        return false;
    }

    std::unique_ptr<Session> s;
};

TEST_F(ServerFolderSyncTest, TheFirstSyncIsFullAndStoresEverything) {
    std::vector<uint64_t> uids;
    // Just the second message is read and flagged, which is why 4 of the 5 count as unseen below.
    for (int n = 1; n <= 5; ++n)
        uids.push_back(add("INBOX", n, n == 2 ? test::kFlagSeen | test::kFlagFlagged : 0));
    // Quick is asked for on purpose: with an empty folder there is nothing to compare against, so
    // the session has to choose the full form itself.
    const std::vector<uint64_t> got = sync(true);
    EXPECT_THAT(got, testing::UnorderedElementsAreArray(uids));
    ASSERT_THAT(syncs(), SizeIs(1)) << "nothing stored: no quick request";
    const Json request = syncs()[0].args;
    EXPECT_FALSE(request.has("quick"));
    EXPECT_FALSE(request.has("skipflags"));
    // The fallbacks -1 and "?" differ from the expected 0 and "", so a member left out of the
    // request fails the test instead of passing for an empty one.
    EXPECT_EQ(request.get("uv").asInt(-1), 0);
    EXPECT_EQ(request.get("have").asString("?"), "");
    EXPECT_EQ(request.get("days").asInt(), linkDays(*store));
    EXPECT_EQ(request.get("folder").asString(), "INBOX");

    EXPECT_THAT(rows(), ElementsAreArray(uids));
    // Heads come newest first: of Notes 5, 4, 3, 2, 1 the one at index 3 is Note 2.
    const MsgHead second = store->heads(account.id, "INBOX", 10, 0).at(3);
    EXPECT_EQ(second.subject, "Note 2");
    EXPECT_EQ(second.from.at(0).email, "ann@example.org");
    EXPECT_TRUE(second.seen && second.flagged);
    const FolderState state = store->folderState(account.id, "INBOX");
    EXPECT_EQ(state.uidvalidity, model([](auto& f) { return f.uidvalidity; }));
    EXPECT_EQ(state.uidnext, uids.back() + 1);
    EXPECT_EQ(state.exists, 5u);
    EXPECT_EQ(state.messages, 5u);
    EXPECT_EQ(state.unseen, 4u);
}

TEST_F(ServerFolderSyncTest, TheQuickFormFollowsFlagsGoneMessagesAndNewHeads) {
    std::vector<uint64_t> uids;
    for (int n = 1; n <= 4; ++n) uids.push_back(add("INBOX", n));
    sync(true);
    // One change of each kind while the PC isn't looking: the first message is read and answered,
    // the second vanishes, and a fifth arrives below.
    model([&](auto& f) {
        f.messages.at(uids[0]).flags = test::kFlagSeen | test::kFlagAnswered;
        return f.messages.erase(uids[1]);
    });
    const uint64_t added = add("INBOX", 5);

    EXPECT_THAT(sync(true), ElementsAre(added));
    ASSERT_THAT(syncs(), SizeIs(2)) << "the quick answer sufficed";
    const Json request = syncs()[1].args;
    EXPECT_TRUE(request.get("quick").asBool());
    // The request describes what the PC holds, not what the server has: the erased second UID is
    // still inside the range, and the answer is what reveals that it is gone.
    EXPECT_EQ(request.get("last").asInt(), static_cast<int64_t>(uids[3]));
    EXPECT_EQ(request.get("recent").asString(), std::to_string(uids[0]) + ":" + std::to_string(uids[3]));
    // With four rows the recent window covers the whole folder, so both ranges agree; they part
    // once the folder outgrows the window.
    EXPECT_EQ(request.get("have").asString(), request.get("recent").asString());
    EXPECT_THAT(rows(), ElementsAre(uids[0], uids[2], uids[3], added));
    EXPECT_TRUE(seen(uids[0]));
    const FolderState state = store->folderState(account.id, "INBOX");
    EXPECT_EQ(state.exists, 4u);
    // Four remain after one erasure and one arrival; the first is now read, which leaves three
    // unseen.
    EXPECT_EQ(state.unseen, 3u);
    EXPECT_EQ(state.uidnext, added + 1);
}

TEST_F(ServerFolderSyncTest, QuickDeclinedMeansFullInTheSameCall) {
    const uint64_t first = add("INBOX", 1);
    sync(true);
    server.with([](KivoModel& m) { return m.quickSync = false; });
    model([&](auto& f) { return f.messages.at(first).flags = test::kFlagSeen; });
    // Nothing is returned although a flag changed: the result lists new messages, and flag updates
    // show up in the Store alone.
    EXPECT_THAT(sync(true), IsEmpty());
    // One full request from the first sync, then the declined quick one and the full one that
    // replaces it.
    ASSERT_THAT(syncs(), SizeIs(3));
    EXPECT_TRUE(syncs()[1].args.get("quick").asBool());
    EXPECT_FALSE(syncs()[2].args.has("quick"));
    EXPECT_TRUE(seen(first)) << "the full form read the flags of every stored UID";
}

TEST_F(ServerFolderSyncTest, TheQuickFormLooksOnlyAtTheNewest300) {
    std::vector<MsgHead> heads;
    for (uint64_t uid = 1; uid <= 1000; ++uid) heads.push_back(head(uid));
    store->saveHeads(account.id, "INBOX", heads);
    // The row carries the double's own uidvalidity; with another value the sync would end in a
    // reset and drop all rows, not just the recent ones.
    store->saveFolderState(account.id, "INBOX",
                           FolderState{model([](auto& f) { return f.uidvalidity; }), 1001, 1000, 1000, 0});
    sync(true);
    const Json request = syncs().at(0).args;
    EXPECT_EQ(request.get("last").asInt(), 1000);
    // The window is the newest 300 of the 1000 rows, 701 to 1000, while "have" still names
    // everything stored.
    EXPECT_EQ(request.get("recent").asString(), "701:1000");
    EXPECT_EQ(request.get("have").asString(), "1:1000");
    const std::vector<uint64_t> left = rows();
    // The double's INBOX is empty, so the 300 UIDs asked about count as deleted. Rows 1 to 700 lie
    // outside the window and must stay, since a quick answer says nothing about them.
    ASSERT_THAT(left, SizeIs(700)) << "the server has none of them: the recent ones are gone";
    EXPECT_EQ(left.back(), 700u);
}

TEST_F(ServerFolderSyncTest, HeadsComeInPagesAndAQuickAnswerWithMoreGoesOnInFull) {
    server.with([](KivoModel& m) { return m.syncPage = 10; });
    for (int n = 1; n <= 35; ++n) add("INBOX", n);
    EXPECT_THAT(sync(false), SizeIs(35));
    // Pages of 10 turn 35 messages into 10, 10, 10 and 5. The first answer brings the flags, so
    // the later pages ask to skip them.
    ASSERT_THAT(syncs(), SizeIs(4));
    EXPECT_FALSE(syncs()[0].args.has("skipflags"));
    for (size_t i = 1; i < 4; ++i) EXPECT_TRUE(syncs()[i].args.get("skipflags").asBool()) << i;
    EXPECT_THAT(rows(), SizeIs(35));

    server.with([](KivoModel& m) { return m.syncPage = 2; });
    std::vector<uint64_t> added;
    for (int n = 36; n <= 40; ++n) added.push_back(add("INBOX", n));
    const std::vector<uint64_t> got = sync(true);
    EXPECT_THAT(got, testing::UnorderedElementsAreArray(added));
    const std::vector<KivoRecord> all = syncs();
    ASSERT_THAT(all, SizeIs(4 + 3)) << "a quick answer of 2, then the full form: 2 and 1";
    EXPECT_TRUE(all[4].args.get("quick").asBool());
    // Index 4 is the quick request and 5 the first full one after it. The quick answer brought the
    // two newest heads, so "have" ends in a range of just those two, and the three older new ones
    // are left to fetch.
    const std::string have = all[5].args.get("have").asString();
    EXPECT_TRUE(have.ends_with(std::to_string(added.back() - 1) + ":" + std::to_string(added.back())))
        << "the heads of the quick answer are had: " << have;
    EXPECT_THAT(rows(), SizeIs(40));
}

TEST_F(ServerFolderSyncTest, AServerThatNeverStopsIsAskedFortyTimes) {
    add("INBOX", 1);
    // Every answer invents a fresh UID, so each page looks like progress and only the session's
    // own limit can end the loop.
    uint64_t next = 1000;
    server.on("sync", [&next](KivoCall& call) {
        Json head = Json::object();
        head.set("uid", next++);
        Json body = Json::object();
        body.set("flags", Json::object());
        body.set("heads", Json::array().push(head));
        body.set("more", true);
        body.set("uv", 77);
        body.set("uidnext", next);
        (void)call;
        return body;
    });
    EXPECT_THAT(sync(false), SizeIs(40));
    EXPECT_THAT(syncs(), SizeIs(40));
    EXPECT_EQ(store->folderState(account.id, "INBOX").uidvalidity, 77u);
    // Forty answers hand out UIDs 1000 to 1039, and the last one reports 1040 as the next.
    EXPECT_EQ(store->folderState(account.id, "INBOX").uidnext, 1040u);

    server.on("sync",
              [](KivoCall&) { return Json::parse(R"({"flags": {}, "heads": [], "more": true, "uv": 78})"); });
    EXPECT_THAT(sync(false), IsEmpty());
    // One request on top of the forty: an empty page can't make progress, whatever "more" says.
    EXPECT_THAT(syncs(), SizeIs(41)) << "more without heads ends it";
}

TEST_F(ServerFolderSyncTest, AResetDropsTheFolderBeforeTheNewHeads) {
    const uint64_t first = add("INBOX", 1);
    sync(false);
    const uint64_t oldUv = store->folderState(account.id, "INBOX").uidvalidity;
    // The body is filed under the old uidvalidity, so its absence later shows that the reset
    // cleared cached bodies along with the rows.
    store->saveBody(account.id, "INBOX", oldUv, first, "old");
    model([](auto& f) { return f.uidvalidity += 5; });
    // The UID is the same as before, yet it is returned as new because its row was dropped before
    // the heads were stored again.
    EXPECT_THAT(sync(true), ElementsAre(first)) << "the quick form is declined, the full one resets";
    // The request still names the old uidvalidity; the session learns the new one from the answer.
    EXPECT_EQ(syncs().back().args.get("uv").asInt(), static_cast<int64_t>(oldUv));
    EXPECT_FALSE(store->hasBody(account.id, "INBOX", oldUv, first));
    EXPECT_THAT(rows(), ElementsAre(first));
    EXPECT_EQ(store->folderState(account.id, "INBOX").uidvalidity, oldUv + 5);
}

TEST_F(ServerFolderSyncTest, QueuedChangesHoldTheServersFlagsBackButNotDeletions) {
    const uint64_t kept = add("INBOX", 1);
    const uint64_t gone = add("INBOX", 2);
    sync(false);
    // A change of this PC waits in the queue: another session of the mailbox queued it during the replay.
    Json queued = Json::object();
    queued.set("folder", "INBOX");
    store->queueOp(account.id, "a1", "mark_all_read", queued.dump());
    // Replaying a1 queues a2, so one change is still waiting when the folder itself is
    // synchronised. With a1 alone the queue would be empty by then and nothing would hold the
    // flags back.
    server.on("mark_all_read", [this, queued](KivoCall&) {
        store->queueOp(account.id, "a2", "mark_all_read", queued.dump());
        return Json::object();
    });
    model([&](auto& f) {
        // The handler above changes no flags in the double, so the read state is set here
        // directly.
        f.messages.at(kept).flags = test::kFlagSeen;
        return f.messages.erase(gone);
    });
    sync(false);
    EXPECT_EQ(store->opCount(account.id), 1);
    EXPECT_FALSE(seen(kept)) << "the server's flag waits";
    EXPECT_THAT(rows(), ElementsAre(kept));
}

TEST_F(ServerFolderSyncTest, AnAnswerWithoutFlagsDeletesNothing) {
    add("INBOX", 1);
    add("INBOX", 2);
    sync(false);
    const std::string bad = R"({"heads": [], "uv": 1, "more": false, "quick": true})";
    // Both forms must refuse the answer. Taken as an empty list, the missing "flags" would mean
    // that the server has no messages, and both rows would be deleted.
    for (bool quick : {false, true}) {
        server.on("sync", [&bad](KivoCall&) { return Json::parse(bad); });
        try {
            sync(quick);
            ADD_FAILURE() << "no error";
        } catch (const LinkError& e) {
            EXPECT_EQ(std::string(e.what()), "Bad reply from the server: its folder update has no \"flags\"");
            // Not transient: the server did answer, but with something unusable, unlike the
            // unreachable server in the next test.
            EXPECT_FALSE(e.transient);
        }
        EXPECT_THAT(rows(), SizeIs(2)) << quick;
    }
}

TEST_F(ServerFolderSyncTest, AStalledReplayStopsBeforeAnyRequest) {
    add("INBOX", 1);
    sync(false);
    Json args = Json::object();
    args.set("folder", "INBOX");
    store->queueOp(account.id, "a1", "mark_all_read", args.dump());
    server.fault("mark_all_read", KivoFault::HangUp);
    try {
        sync(true);
        ADD_FAILURE() << "no error";
    } catch (const LinkError& e) {
        EXPECT_EQ(std::string(e.what()), "The server can't be reached");
        EXPECT_TRUE(e.transient);
        EXPECT_EQ(e.status, 0);
    }
    // The one request is from the first sync. The replay comes before the folder request, so its
    // failure leaves the rows as they were.
    EXPECT_THAT(syncs(), SizeIs(1));
    EXPECT_THAT(rows(), SizeIs(1));
}

TEST_F(ServerFolderSyncTest, CountersOfEveryFolderComeInOneCall) {
    add("INBOX", 1);
    add("INBOX", 2, test::kFlagSeen);
    add("Archive", 3);
    // Values unlike the double's, to tell which fields the counters overwrite: messages and unseen
    // go from 5 to 2 and 1, and uidvalidity stays 9.
    store->saveFolderState(account.id, "INBOX", FolderState{9, 8, 7, 5, 5});
    s->refreshCounts();
    ASSERT_THAT(server.log("counts"), SizeIs(1));
    EXPECT_FALSE(server.log("counts")[0].args.has("account")) << "one call for every mailbox of this PC";
    const FolderState inbox = store->folderState(account.id, "INBOX");
    EXPECT_EQ(inbox.uidvalidity, 9u);
    EXPECT_EQ(inbox.messages, 2u);
    EXPECT_EQ(inbox.unseen, 1u);
    const FolderState archive = store->folderState(account.id, "Archive");
    EXPECT_EQ(archive.messages, 1u);
    // Archive had no row; the counters create one, and its uidvalidity stays 0 because no sync of
    // that folder has supplied one.
    EXPECT_EQ(archive.uidvalidity, 0u);
    EXPECT_EQ(raw().number("SELECT COUNT(*) FROM folder_state WHERE folder='Junk'"), 0) << "0 and 0: no row";

    add("Archive", 4);
    // The new message exists on the server alone, so the 2 can't come from the row stored a moment
    // ago, which says 1.
    const FolderCounts counts = s->folderCounts("Archive");
    EXPECT_EQ(counts.messages, 2u);
    EXPECT_EQ(counts.unseen, 2u);
}

TEST_F(ServerFolderSyncTest, RecentBodiesAreFetchedAheadAHundredAtATime) {
    for (int n = 1; n <= 150; ++n) add("INBOX", n);
    add("Archive", 151);
    sync(false);
    s->syncFolder("Archive", 200, false);
    const uint64_t uv = store->folderState(account.id, "INBOX").uidvalidity;
    const uint64_t cached = rows().back();
    store->saveBody(account.id, "INBOX", uv, cached, "already here");
    // INBOX lacks 149 of its 150 bodies and Archive its single one, 150 together. At most a
    // hundred per request gives 100, 49 and 1.
    EXPECT_EQ(s->prefetchBodies(1000), 150);
    EXPECT_THAT(server.log("raw"), SizeIs(3)) << "INBOX in two, Archive in one";
    EXPECT_EQ(*store->body(account.id, "INBOX", uv, rows().front()),
              "From: Ann <ann@example.org>\r\nSubject: Note 1\r\n\r\nBody 1\r\n");
    // A body already cached is neither fetched again nor overwritten.
    EXPECT_EQ(*store->body(account.id, "INBOX", uv, cached), "already here");
    EXPECT_EQ(s->prefetchBodies(1000), 0);

    server.on("raw", [](KivoCall&) {
        Json messages = Json::object();
        // UID 5 gets an empty string and UID 6 the Base64 form in which bodies travel.
        messages.set("5", "");
        messages.set("6", base64Encode("six"));
        return Json::object().set("messages", messages);
    });
    store->saveHeads(account.id, "Drafts", {head(5, std::time(nullptr)), head(6, std::time(nullptr))});
    EXPECT_EQ(s->prefetchBodies(10), 1) << "an empty member is no body";
    // No folder state was saved for Drafts, so its bodies are filed under uidvalidity 0.
    EXPECT_FALSE(store->hasBody(account.id, "Drafts", 0, 5));
    EXPECT_TRUE(store->hasBody(account.id, "Drafts", 0, 6));
}

}  // namespace
}  // namespace kivo
