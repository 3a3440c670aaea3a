// Changing messages of a server mailbox: exactly the requests the server wants, and the store following at
// once, also while the server can't be reached and the change waits in the offline queue.
#include <gmock/gmock.h>

#include "core/base64.h"
#include "core/error.h"
#include "tests/support/error_text.h"
#include "tests/sync/server_session_fixture.h"

namespace kivo {
namespace {

using test::KivoFault;
using test::KivoServer;
using testing::ElementsAre;
using testing::IsEmpty;

// Changes messages through a Session and then compares three places: the request KivoServer
// logged, the rows left in the store, and the messages in the server's own model. seed() first
// puts the same UIDs on both sides, so a later difference comes from the change under test. Faults
// set on the server split the cases: after a hang-up the changes wait until replayOps() runs,
// while a refusal comes back as an error and the rows stay.
class ServerMessageChangesTest : public test::ServerSessionTest {
protected:
    ServerMessageChangesTest() {
        s = session();
        s->refreshFolders();
    }

    // Messages on the server, with their rows on this PC as a sync leaves them.
    std::vector<uint64_t> seed(const std::string& folder, int count, uint32_t flags = 0) {
        std::vector<uint64_t> uids;
        std::vector<MsgHead> heads;
        for (int i = 0; i < count; ++i) {
            uids.push_back(server.addMessage(KivoServer::kMailbox, folder,
                                             "Subject: " + std::to_string(i) + "\r\n\r\nHi\r\n", 0, flags));
            heads.push_back(head(uids.back()));
        }
        // The rows carry the UIDs the server just gave out, in the order of adding, so inbox[0]
        // names the same message in the store and on the server.
        store->saveHeads(account.id, folder, heads);
        return uids;
    }
    std::vector<uint64_t> rows(const std::string& folder) { return store->uidsFrom(account.id, folder, 0); }
    // Counts in the server's model and not through the session, so it also works while faults are
    // set. The folder must exist there, as the result of folder() is dereferenced.
    size_t onServer(const std::string& folder) {
        return server.with(
            [&](test::KivoModel& m) { return m.mailboxes.at(1).folder(folder)->messages.size(); });
    }
    // The members of the last request of an action, but "account" and "op", which every one carries.
    std::string lastRequest(const std::string& action) {
        auto records = server.log(action);
        // back() on an empty log would be undefined; "none" makes the comparison fail with a text
        // that says no request came.
        if (records.empty()) return "none";
        Json args = records.back().args;
        EXPECT_EQ(args.get("account").asInt(), KivoServer::kMailbox);
        // Comparing the whole dump of what remains catches a surplus member as well as a missing
        // one. The expected texts list the members alphabetically, for example folder, permanent,
        // uids.
        Json rest = Json::object();
        for (const auto& [name, value] : args.members()) {
            if (name != "account" && name != "op") rest.set(name, value);
        }
        return rest.dump();
    }
    // Lasts until clearFaults(), so a test can make several changes before the server is back.
    void goOffline() { server.fault("*", KivoFault::HangUp, KivoServer::kForever); }

    std::unique_ptr<Session> s;
};

TEST_F(ServerMessageChangesTest, EachChangeSendsItsRequestAndTheStoreFollows) {
    const std::vector<uint64_t> inbox = seed("INBOX", 4);
    s->moveMessages("INBOX", {inbox[0]}, "Archive");
    EXPECT_EQ(lastRequest("move"),
              R"({"folder":"INBOX","to":"Archive","uids":[)" + std::to_string(inbox[0]) + "]}");
    // Trashing and deleting for good share the "delete" action; "permanent":true tells them apart.
    // Trashing leaves it out, and the message lands in Trash, as the count of 1 below confirms.
    s->trashMessages("INBOX", {inbox[1]});
    EXPECT_EQ(lastRequest("delete"), R"({"folder":"INBOX","uids":[)" + std::to_string(inbox[1]) + "]}");
    s->deleteMessages("INBOX", {inbox[2]});
    EXPECT_EQ(lastRequest("delete"),
              R"({"folder":"INBOX","permanent":true,"uids":[)" + std::to_string(inbox[2]) + "]}");
    EXPECT_THAT(rows("INBOX"), ElementsAre(inbox[3]));
    EXPECT_EQ(onServer("INBOX"), 1u);
    EXPECT_EQ(onServer("Archive"), 1u);
    EXPECT_EQ(onServer("Trash"), 1u);

    // With the message moved in above, the server's Archive now holds 1 + 2 = 3, the result
    // emptyFolder() must give.
    seed("Archive", 2);
    store->saveFolderState(account.id, "Archive", FolderState{5, 9, 3, 3, 3});
    s->markFolderRead("Archive");
    EXPECT_EQ(lastRequest("mark_all_read"), R"({"folder":"Archive"})");
    for (const MsgHead& head : store->heads(account.id, "Archive", 10, 0)) EXPECT_TRUE(head.seen);
    EXPECT_EQ(store->folderState(account.id, "Archive").unseen, 0u);

    EXPECT_EQ(s->emptyFolder("Archive"), 3);
    EXPECT_EQ(lastRequest("empty"), R"({"folder":"Archive"})");
    EXPECT_THAT(rows("Archive"), IsEmpty());
    // Emptying removes messages but not the folder's numbering, so uidvalidity 5 and uidnext 9
    // must survive while the counts drop to 0.
    const FolderState emptied = store->folderState(account.id, "Archive");
    EXPECT_EQ(emptied.uidvalidity, 5u);
    EXPECT_EQ(emptied.uidnext, 9u);
    EXPECT_EQ(emptied.exists + emptied.messages + emptied.unseen, 0u);

    const std::string raw = "Message-ID: <d1@example.test>\r\nSubject: draft\r\n\r\nHi\r\n";
    const int64_t uid = s->appendRaw("Drafts", raw, {"\\Draft", "\\Seen"});
    EXPECT_EQ(lastRequest("append_raw"),
              R"({"flags":["\\Draft","\\Seen"],"folder":"Drafts","raw":")" + base64Encode(raw) + R"("})");
    // The last key in the model is the highest UID, that of the message just appended.
    EXPECT_EQ(uid, static_cast<int64_t>(server.with([](test::KivoModel& m) {
                  return m.mailboxes.at(1).folder("Drafts")->messages.rbegin()->first;
              })));
    EXPECT_THAT(rows("Drafts"), IsEmpty());

    // The blank and the line end around the id are cut before the search, as the logged q shows.
    EXPECT_THAT(s->findByMessageId("Drafts", " <d1@example.test>\r\n"),
                ElementsAre(static_cast<uint64_t>(uid)));
    EXPECT_EQ(lastRequest("list"), R"({"folder":"Drafts","pageSize":10,"q":"<d1@example.test>"})");
    EXPECT_THAT(s->findByMessageId("Drafts", "<d2@example.test>"), IsEmpty());
}

TEST_F(ServerMessageChangesTest, QueuedChangesShowOnThisPcAtOnce) {
    const std::vector<uint64_t> inbox = seed("INBOX", 4);
    seed("Archive", 2);
    store->saveFolderState(account.id, "Archive", FolderState{5, 9, 2, 2, 2});
    goOffline();
    s->moveMessages("INBOX", {inbox[0]}, "Archive");
    s->trashMessages("INBOX", {inbox[1]});
    s->deleteMessages("INBOX", {inbox[2]});
    s->markFolderRead("Archive");
    for (const MsgHead& head : store->heads(account.id, "Archive", 10, 0)) EXPECT_TRUE(head.seen);
    EXPECT_EQ(s->emptyFolder("Archive"), 0) << "queued: nobody counted";
    // 0 stands for no UID yet: the server can give one only once the queued append is replayed.
    EXPECT_EQ(s->appendRaw("Drafts", "Subject: x\r\n\r\ny\r\n", {}), 0);
    EXPECT_THAT(rows("INBOX"), ElementsAre(inbox[3]));
    EXPECT_THAT(rows("Archive"), IsEmpty());
    EXPECT_THAT(rows("Drafts"), IsEmpty());
    // One entry each for the move, the trashing, the deletion, the mark, the emptying and the
    // append.
    EXPECT_EQ(store->opCount(account.id), 6);
    EXPECT_EQ(onServer("INBOX"), 4u) << "nothing reached the server";
    EXPECT_THAT(s->findByMessageId("INBOX", "<x@example.test>"), IsEmpty()) << "unreachable: nothing found";

    server.clearFaults();
    EXPECT_THAT(s->replayOps(), IsEmpty());
    EXPECT_EQ(onServer("INBOX"), 1u);
    // Holds only if the replay keeps the order: the move brings Archive to 3 messages, then the
    // emptying takes it to 0. With the emptying first, the moved message would be left.
    EXPECT_EQ(onServer("Archive"), 0u);
    EXPECT_EQ(onServer("Drafts"), 1u);
}

TEST_F(ServerMessageChangesTest, AChangeTheServerRefusesLeavesTheStore) {
    const std::vector<uint64_t> inbox = seed("INBOX", 2);
    server.fault("move", KivoFault::NotFound);
    // Unlike after a hang-up, the error reaches the caller and the rows must stay, or the list
    // would hide messages the server still has.
    EXPECT_EQ(test::errorText([&] { s->moveMessages("INBOX", inbox, "Archive"); }), "Not found");
    EXPECT_THAT(rows("INBOX"), ElementsAre(inbox[0], inbox[1]));
    // A search tells the two cases apart as well: an unreachable server gives an empty result, a
    // refusal throws.
    server.fault("list", KivoFault::NotFound);
    EXPECT_EQ(test::errorText([&] { s->findByMessageId("INBOX", "<a@b>"); }), "Not found");
}

TEST_F(ServerMessageChangesTest, TrashingNeverDeletesForGoodUnasked) {
    const std::vector<uint64_t> trash = seed("Trash", 2);
    EXPECT_EQ(test::errorText([&] { s->trashMessages("Trash", {trash[0]}); }), Session::kConfirmDeleteText);
    EXPECT_TRUE(server.log("delete").empty());
    // The third argument is the user's consent. The request still lacks "permanent", yet for a
    // message already in Trash it means removal: the server's count drops from 2 to 1.
    s->trashMessages("Trash", {trash[0]}, true);
    EXPECT_EQ(lastRequest("delete"), R"({"folder":"Trash","uids":[)" + std::to_string(trash[0]) + "]}");
    EXPECT_THAT(rows("Trash"), ElementsAre(trash[1]));
    EXPECT_EQ(onServer("Trash"), 1u);

    // A mailbox whose server names no trash folder keeps its messages.
    server.with([](test::KivoModel& m) { return m.mailboxes.at(1).folders.erase("Trash"); });
    // The session goes by the folders it last read, so it has to read them again to learn that
    // Trash is gone.
    s->refreshFolders();
    const std::vector<uint64_t> inbox = seed("INBOX", 1);
    EXPECT_EQ(test::errorText([&] { s->trashMessages("INBOX", inbox); }),
              "The server has no trash folder for this mailbox");
    EXPECT_THAT(rows("INBOX"), ElementsAre(inbox[0]));
    // The one logged request is the confirmed deletion above, so the failed trashing from INBOX
    // sent nothing.
    EXPECT_EQ(server.log("delete").size(), 1u);
}

TEST_F(ServerMessageChangesTest, NothingToMoveSendsNothing) {
    const std::vector<uint64_t> inbox = seed("INBOX", 1);
    // A target equal to the source counts as nothing to move, even with a UID given. The calls
    // after it have an empty UID list or an id that is blank once trimmed.
    s->moveMessages("INBOX", inbox, "INBOX");
    s->moveMessages("INBOX", {}, "Archive");
    s->deleteMessages("INBOX", {});
    s->trashMessages("INBOX", {});
    EXPECT_THAT(s->findByMessageId("INBOX", " \t"), IsEmpty());
    for (const char* action : {"move", "delete", "list"}) EXPECT_TRUE(server.log(action).empty()) << action;
    EXPECT_THAT(rows("INBOX"), ElementsAre(inbox[0]));
}

}  // namespace
}  // namespace kivo
