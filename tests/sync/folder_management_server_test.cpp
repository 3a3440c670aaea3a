// The folder list of a server mailbox and its changes through the Kivo server double: the list and the
// server's roles taken over, and making, renaming and deleting folders with the local rows following.
#include <gmock/gmock.h>

#include "core/error.h"
#include "tests/servers/http_server.h"
#include "tests/support/error_text.h"
#include "tests/sync/server_session_fixture.h"

namespace kivo {
namespace {

using test::KivoCall;
using test::KivoServer;
using testing::Contains;
using testing::ElementsAre;
using testing::Not;

// The constructor opens one session that the tests act through, and then they look at both ends:
// the calls logged by the server double and the rows left in the store. A test that counts account
// writes has to call countAccountSaves first, because that creates the table which accountSaves
// reads.
class ServerFoldersTest : public test::ServerSessionTest {
protected:
    ServerFoldersTest() { s = session(); }

    // Reads the stored rows and asks the server nothing, so it shows what a folder change left
    // behind locally.
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const Folder& folder : store->folders(account.id)) out.push_back(folder.name);
        return out;
    }
    // How often the accounts table was written since the start of the test.
    int64_t accountSaves() { return raw().number("SELECT COUNT(*) FROM account_saves"); }
    // The triggers add one row for each account row updated or inserted from here on. They fire
    // even when an update writes the same values, so a needless save is counted too.
    void countAccountSaves() {
        raw().exec(
            "CREATE TABLE account_saves (n INTEGER);"
            "CREATE TRIGGER account_updated AFTER UPDATE ON accounts BEGIN INSERT INTO account_saves VALUES "
            "(1); END;"
            "CREATE TRIGGER account_inserted AFTER INSERT ON accounts BEGIN INSERT INTO account_saves VALUES "
            "(1); "
            "END;");
    }

    std::unique_ptr<Session> s;
};

TEST_F(ServerFoldersTest, TheListAndTheServersRolesAreTakenOver) {
    server.on("folders", [](KivoCall&) {
        return Json::parse(R"({"folders": [
            {"name": "INBOX", "display": "Inbox", "delim": "/", "flags": []},
            {"name": "Sent Items", "delim": "/", "flags": ["\\Sent"]},
            {"name": "Parent", "delim": "/", "flags": ["\\HasChildren"], "noselect": true},
            {"name": "Parent/Kid", "display": "Parent/Kid", "delim": "/", "flags": ["\\NOSELECT", 7], "noselect": true},
            {"name": "", "display": "nameless"},
            {"display": "no name"}],
          "roles": {"sent": "Sent Items", "trash": "", "spam": 5}})");
    });
    countAccountSaves();
    const std::vector<Folder> folders = s->refreshFolders();
    // Six entries come in and four stay: the one with an empty name and the one without a name are
    // dropped.
    ASSERT_EQ(folders.size(), 4u);
    EXPECT_EQ(folders[0].name, "INBOX");
    // The result is not in the server's order: "Sent Items" came second there, but here "Parent"
    // and "Parent/Kid" follow the inbox.
    const Folder& parent = folders[1];
    EXPECT_EQ(parent.name, "Parent");
    EXPECT_EQ(parent.display, "Parent") << "the name when there is no display";
    // A true noselect is turned into a flag, so later code has only the flags to look at. For the
    // child the flag is there already in capitals and is not added twice, and the number 7 among
    // its flags is dropped.
    EXPECT_THAT(parent.flags, ElementsAre("\\HasChildren", "\\Noselect"));
    EXPECT_THAT(folders[2].flags, ElementsAre("\\NOSELECT")) << "already there in another case";
    EXPECT_TRUE(folders[2].noSelect());

    // Of the three roles only "sent" holds a usable name; the empty string and the number are left
    // out. The stored account and the session's own copy must both get the result.
    const std::map<std::string, std::string> sentOnly = {{"sent", "Sent Items"}};
    EXPECT_EQ(store->account(account.id)->roles, sentOnly);
    EXPECT_EQ(s->account.roles, sentOnly);
    EXPECT_EQ(s->folderRoles().at("sent"), "Sent Items");
    EXPECT_EQ(accountSaves(), 1);
    s->refreshServerFolders();
    EXPECT_EQ(accountSaves(), 1) << "unchanged roles: the account is not saved";
    // A role without a folder throws instead of returning an empty name, which a caller could
    // mistake for a folder.
    EXPECT_EQ(test::errorText([&] { s->specialFolder("trash"); }),
              "The server has no trash folder for this mailbox");
    EXPECT_EQ(test::errorText([&] { s->specialFolder("outbox"); }), "No outbox folder");
}

TEST_F(ServerFoldersTest, FoldersAreMadeRenamedAndDeletedByTheServerAndTheRowsFollow) {
    s->refreshFolders();
    // The name is trimmed before it is sent, so the server gets "Projects" without the spaces.
    EXPECT_EQ(s->createFolder("", " Projects "), "Projects");
    EXPECT_EQ(server.log("folder_create").back().args.get("name").asString(), "Projects");
    EXPECT_EQ(s->createFolder("Projects", "100% done"), "Projects/100% done")
        << "the server's rules, not ours";
    EXPECT_EQ(server.log("folder_create").back().args.get("parent").asString(), "Projects");
    EXPECT_THAT(names(), Contains("Projects/100% done"));

    // "Projects_x" only begins like "Projects" and must stay untouched. The % and _ in these names
    // are wildcards in an SQL LIKE pattern, so rows matched that way could catch the wrong
    // folders.
    for (const std::string folder : {"Projects", "Projects/100% done", "Projects_x"}) {
        store->saveHeads(account.id, folder, {head(3)});
        store->saveFolderState(account.id, folder, FolderState{4, 5, 1, 1, 1});
    }
    // The child's rows follow by having the front of their name replaced: "Projects/100% done"
    // becomes "Plans/100% done".
    EXPECT_EQ(s->renameFolder("Projects", " Plans "), "Plans");
    EXPECT_EQ(server.log("folder_rename").back().args.get("name").asString(), "Plans");
    EXPECT_THAT(store->uidsFrom(account.id, "Plans/100% done", 0), ElementsAre(3u));
    EXPECT_THAT(store->uidsFrom(account.id, "Projects_x", 0), ElementsAre(3u));
    EXPECT_EQ(store->folderState(account.id, "Plans").uidvalidity, 4u);
    EXPECT_THAT(names(), Contains("Plans/100% done"));

    // The rule points at a child of the folder deleted next, and it must come through with its
    // folder name unchanged.
    Rule rule;
    rule.accountId = account.id;
    rule.folder = "Plans/100% done";
    store->saveRule(rule);
    s->deleteFolder("Plans");
    EXPECT_THAT(names(), Not(Contains("Plans")));
    EXPECT_THAT(names(), Not(Contains("Plans/100% done")));
    EXPECT_TRUE(store->uidsFrom(account.id, "Plans/100% done", 0).empty());
    EXPECT_THAT(store->uidsFrom(account.id, "Projects_x", 0), ElementsAre(3u));
    EXPECT_EQ(store->rules(account.id).at(0).folder, "Plans/100% done")
        << "the server keeps a server mailbox's rules";

    // The inbox is refused in either letter case. The log still holds just the one deletion of
    // "Plans", so the second refusal came without a call to the server.
    EXPECT_EQ(test::errorText([&] { s->renameFolder("inbox", "x"); }), "The inbox can't be renamed");
    EXPECT_EQ(test::errorText([&] { s->deleteFolder("INBOX"); }), "The inbox can't be deleted");
    EXPECT_EQ(server.log("folder_delete").size(), 1u);
}

TEST_F(ServerFoldersTest, AFolderChangeTheServerRefusesChangesNothingHere) {
    s->refreshFolders();
    // The stored head shows the order of work: rows may move to the new name only after the server
    // has agreed, so a 503 leaves them under "Archive".
    store->saveHeads(account.id, "Archive", {head(1)});
    server.fault("folder_rename", test::KivoFault::Unavailable);
    EXPECT_THAT(test::errorText([&] { s->renameFolder("Archive", "Old"); }), testing::HasSubstr("503"));
    EXPECT_THAT(store->uidsFrom(account.id, "Archive", 0), ElementsAre(1u));
    EXPECT_EQ(store->opCount(account.id), 0) << "folder changes are never queued";
}

}  // namespace
}  // namespace kivo
