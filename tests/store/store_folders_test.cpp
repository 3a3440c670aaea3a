// Folder lists, counters, renames and the role map.

#include <algorithm>

#include "tests/store/store_fixture.h"

namespace kivo::test {
namespace {

// Checks what the store keeps per folder: the list with its flags, the counters, and the messages,
// bodies and rules filed under a folder name, through renaming, clearing and deleting. The tests
// write through the store and read back through it or, where the exact rows matter, with plain SQL
// over the second connection. Message, body and counter rows need no entry in the folder list, so
// the rename tests fill them without calling saveFolders. The last test passes folder lists and
// account overrides to folderRoles and compares the whole map.
class StoreFoldersTest : public StoreTest {
protected:
    std::vector<std::string> names(int64_t id) {
        std::vector<std::string> out;
        for (const auto& f : store->folders(id)) out.push_back(f.name);
        return out;
    }
    // The inner select sorts, so that group_concat joins the names in a fixed order. A folder with
    // two rows would show up twice, and an empty table gives NULL, which value() turns into an
    // empty string.
    std::string foldersIn(const std::string& table) {
        return raw().value("SELECT group_concat(folder, ',') FROM (SELECT folder FROM " + table +
                           " ORDER BY folder)");
    }
    // Initialised after the base constructor has opened the store, so the account exists before a
    // test body runs.
    int64_t id = addAccount();
};

// The inbox leads even when spelled in lower case. Case is ignored for the ASCII names, so archive
// precedes Drafts, while the name starting with a UTF-8 umlaut sorts after Zed.
TEST_F(StoreFoldersTest, InboxFirstThenByDisplayNameIgnoringCase) {
    store->saveFolders(id,
                       {Folder{"Drafts", "Drafts", "/", {"\\Drafts"}}, Folder{"archive", "archive", "/", {}},
                        Folder{"inbox", "inbox", "/", {}}, Folder{"\xc3\x84rger", "\xc3\x84rger", "/", {}},
                        Folder{"Zed", "Zed", "/", {"\\HasNoChildren", "\\Noselect"}},
                        Folder{"Zed", "Zed", "/", {"\\HasChildren"}}});
    EXPECT_EQ(names(id), (std::vector<std::string>{"inbox", "archive", "Drafts", "Zed", "\xc3\x84rger"}));
    auto zed = store->folders(id)[3];
    EXPECT_EQ(zed.flags, std::vector<std::string>{"\\HasChildren"});  // the later entry of a name wins
    // Index 2 is Drafts, and the flag is found although its case differs from the stored one.
    EXPECT_TRUE(store->folders(id)[2].hasFlag("\\DRAFTS"));
    // Saving replaces the whole list, so an empty list leaves no folder behind.
    store->saveFolders(id, {});
    EXPECT_TRUE(store->folders(id).empty());
}

TEST_F(StoreFoldersTest, CountersReplaceAndDefaultToZero) {
    FolderState none = store->folderState(id, "INBOX");
    EXPECT_EQ(none.uidvalidity + none.uidnext + none.exists + none.messages + none.unseen, 0u);
    store->saveFolderState(id, "INBOX", FolderState{7, 100, 99, 98, 5});
    // All five values differ from the first save, so a counter left over from the old row would be
    // noticed.
    store->saveFolderState(id, "INBOX", FolderState{8, 200, 199, 198, 6});
    FolderState s = store->folderState(id, "INBOX");
    EXPECT_EQ(s.uidvalidity, 8u);
    EXPECT_EQ(s.uidnext, 200u);
    EXPECT_EQ(s.exists, 199u);
    EXPECT_EQ(s.messages, 198u);
    EXPECT_EQ(s.unseen, 6u);
}

// With "/" as delimiter, Work/2023 follows its parent to Jobs/2023. With an empty delimiter there
// is no hierarchy, so just the exact name Work changes. Workshop and Work_x share the prefix but
// stay in both cases.
TEST_F(StoreFoldersTest, RenameMovesTheFolderAndWhatLiesBelowIt) {
    struct Case {
        const char* delim;
        const char* msgs;
    } cases[] = {{"/", "Jobs,Jobs/2023,Work_x,Workshop"}, {"", "Jobs,Work/2023,Work_x,Workshop"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delim);
        // The first case leaves rows under Jobs, which would mix with the second case's result.
        raw().exec("DELETE FROM msgs; DELETE FROM bodies; DELETE FROM folder_state; DELETE FROM rules");
        for (const std::string folder : {"Work", "Work/2023", "Workshop", "Work_x"}) {
            MsgHead h;
            h.uid = 1;
            store->saveHeads(id, folder, {h});
            store->saveBody(id, folder, 1, 1, "raw");
            store->saveFolderState(id, folder, FolderState{1, 2, 1, 1, 0});
            Rule r;
            r.accountId = id;
            r.folder = folder;
            store->saveRule(r);
        }
        store->renameFolder(id, "Work", "Jobs", c.delim);
        for (const char* table : {"msgs", "bodies", "folder_state", "rules"})
            EXPECT_EQ(foldersIn(table), c.msgs);
    }
    // "_" in the old name is a character, not a pattern.
    store->renameFolder(id, "Work_", "X", "/");
    // No folder is called Work_ or lies below it, so the list is still the one the second case
    // left.
    EXPECT_EQ(foldersIn("msgs"), "Jobs,Work/2023,Work_x,Workshop");
}

TEST_F(StoreFoldersTest, RenamingOntoANameWithStaleRowsReplacesThem) {
    // The same UID and UIDVALIDITY everywhere make the moved rows collide with those already under
    // New. Each body holds its original folder name, so the survivor can be told apart.
    for (const std::string folder : {"Old", "Old/Q1", "New", "New/Q1", "New/Q2", "Newer"}) {
        store->saveHeads(id, folder, {head(7)});
        store->saveBody(id, folder, 1, 7, folder);
        store->saveFolderState(id, folder, FolderState{1, 8, 1, 1, 0});
    }
    store->renameFolder(id, "Old", "New", "/");
    // New/Q2 has no counterpart under Old and still has to go, as a leftover of the replaced tree.
    // Newer merely starts with the same letters and stays.
    for (const char* table : {"msgs", "bodies", "folder_state"})
        EXPECT_EQ(foldersIn(table), "New,New/Q1,Newer");
    EXPECT_EQ(*store->body(id, "New/Q1", 1, 7), "Old/Q1") << "the renamed folder's own body";
}

TEST_F(StoreFoldersTest, ClearingAndDeletingTouchExactlyThatFolder) {
    for (const std::string folder : {"Work", "Work/2023"}) {
        MsgHead h;
        h.uid = 1;
        store->saveHeads(id, folder, {h});
        store->saveBody(id, folder, 1, 1, "raw");
        store->saveFolderState(id, folder, FolderState{1, 2, 1, 1, 0});
    }
    store->saveFolders(id, {Folder{"Work", "Work", "/", {}}, Folder{"Work/2023", "Work/2023", "/", {}}});
    store->clearFolder(id, "Work/2023");
    EXPECT_EQ(foldersIn("msgs"), "Work");
    EXPECT_EQ(foldersIn("bodies"), "Work");
    // Clearing drops messages and bodies but keeps the counters row; deleting removes that row and
    // the list entry too.
    EXPECT_EQ(foldersIn("folder_state"), "Work,Work/2023");
    store->deleteFolder(id, "Work");
    EXPECT_EQ(foldersIn("msgs"), "");
    // Deleting a parent leaves its child's counters and list entry in place.
    EXPECT_EQ(foldersIn("folder_state"), "Work/2023");
    EXPECT_EQ(names(id), std::vector<std::string>{"Work/2023"});
}

TEST_F(StoreFoldersTest, RolesComeFromFlagsThenNamesThenOverrides) {
    using Roles = std::map<std::string, std::string>;
    struct Case {
        const char* name;
        // Each entry gives name, display name, delimiter and flags. Display names are matched, but
        // the map returns the name: "Sent" shown for B yields B.
        std::vector<Folder> folders;
        // An override wins even if no such folder is stored, as with Nowhere; an empty one adds no
        // role.
        Roles overrides;
        Roles expected;
    } cases[] = {
        {"nothing stored",
         {},
         {{"sent", ""}, {"spam", "Nowhere"}},
         {{"inbox", "INBOX"}, {"spam", "Nowhere"}}},
        {"flag beats name",
         {{"INBOX", "INBOX", "/", {}}, {"Sent", "Sent", "/", {}}, {"Outgoing", "Outgoing", "/", {"\\SENT"}}},
         {},
         {{"inbox", "INBOX"}, {"sent", "Outgoing"}}},
        {"list order decides before folder order",
         {{"A", "Sent Items", "/", {}}, {"B", "Sent", "/", {}}, {"inbox", "inbox", "/", {}}},
         {},
         {{"inbox", "inbox"}, {"sent", "B"}}},
        {"leaf after the delimiter",
         {{"INBOX/Sent", "INBOX/Sent", "/", {}}},
         {},
         {{"inbox", "INBOX"}, {"sent", "INBOX/Sent"}}},
        {"unselectable by name, not by flag",
         {{"Trash", "Trash", "/", {"\\Noselect"}}, {"Junk", "Junk", "/", {"\\NonExistent", "\\Junk"}}},
         {},
         {{"inbox", "INBOX"}, {"spam", "Junk"}}},
        {"all roles",
         {{"INBOX", "INBOX", ".", {}},
          {"INBOX.Entw&APw-rfe", "INBOX.Entw\xc3\xbcrfe", ".", {}},
          {"INBOX.Papierkorb", "INBOX.Papierkorb", ".", {}},
          {"INBOX.Gesendet", "INBOX.Gesendet", ".", {}},
          {"INBOX.Bulk Mail", "INBOX.Bulk Mail", ".", {}}},
         {{"trash", "Elsewhere"}},
         {{"inbox", "INBOX"},
          {"sent", "INBOX.Gesendet"},
          {"drafts", "INBOX.Entw&APw-rfe"},
          {"spam", "INBOX.Bulk Mail"},
          {"trash", "Elsewhere"}}},
    };
    for (const auto& c : cases) {
        store->saveFolders(id, c.folders);
        Account a = *store->account(id);
        // The overrides are set on this copy and never saved, since folderRoles reads them from
        // the account it is given.
        a.roles = c.overrides;
        EXPECT_EQ(store->folderRoles(a), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace kivo::test
