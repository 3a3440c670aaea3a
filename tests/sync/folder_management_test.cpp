// The folder list, its roles, and making, renaming and deleting folders of IMAP mailboxes on Dovecot, in
// both namespace layouts; the name rules on their own.
#include <gmock/gmock.h>

#include "core/error.h"
#include "core/imap_utf7.h"
#include "sync/folder_names.h"
#include "tests/support/error_text.h"
#include "tests/sync/imap_mailbox_fixture.h"
#include "tests/sync/scripted_imap_mailbox.h"

namespace kivo {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Keeps the order of the list, so comparing two results compares the order of the folders too.
std::vector<std::string> names(const std::vector<Folder>& folders) {
    std::vector<std::string> out;
    for (const Folder& folder : folders) out.push_back(folder.name);
    return out;
}

// Builds a folder without flags whose display is decoded from its name, so the two agree.
Folder folder(const std::string& name, const std::string& delim) {
    return Folder{name, decodeImapUtf7(name), delim, {}};
}

// A folder's own delimiter wins if it has one. Otherwise the first non-empty one in the list is
// used: "INBOX" and "Missing" both get "." from A, although B further down has "/".
TEST(FolderNamesTest, TheDelimiterOfTheFolderThenTheFirstKnownThenNone) {
    const std::vector<Folder> list = {folder("INBOX", ""), folder("A", "."), folder("B", "/")};
    EXPECT_EQ(folderDelimiter(list, "B"), "/");
    EXPECT_EQ(folderDelimiter(list, "INBOX"), ".") << "the folder's own is empty";
    EXPECT_EQ(folderDelimiter(list, "Missing"), ".");
    // A server whose delimiter is NIL has flat folders.
    EXPECT_EQ(folderDelimiter({folder("INBOX", ""), folder("A", "")}, "A"), "");
    // An empty list gives no delimiter, the same result as a flat server.
    EXPECT_EQ(folderDelimiter({}, "A"), "");
}

// The name is trimmed first, then tested for being empty, for the delimiter, for the forbidden
// signs and last for control characters. The first rule broken gives the message: "a/b%" breaks
// two and reports the delimiter. A line break inside the name counts among the forbidden signs,
// while a tab falls to the control characters.
TEST(FolderNamesTest, NamesAreCheckedTrimmedInTheirOrder) {
    struct Case {
        const char* name;
        const char* delim;
        // The exact message expected; "no error" is what errorText returns when nothing was
        // thrown.
        const char* text;
    } cases[] = {
        {" \t\r\n", "/", "Give the folder a name"},
        {"a/b", "/", "A folder name can't contain \"/\""},
        {"a.b", ".", "A folder name can't contain \".\""},
        {"50%", "/", "A folder name can't contain * % or quotes"},
        {"*", "/", "A folder name can't contain * % or quotes"},
        {"say \"hi\"", "/", "A folder name can't contain * % or quotes"},
        {"two\nlines", "/", "A folder name can't contain * % or quotes"},
        {"a/b%", "/", "A folder name can't contain \"/\""},
        {"Work\tOld", "/", "A folder name can't contain tabs or other control characters"},
        {"\tWork Old\t", "/", "no error"},  // trimmed
        {"bell\a", "/", "A folder name can't contain tabs or other control characters"},
        {"esc\x1b[31m", "/", "A folder name can't contain tabs or other control characters"},
        {"del\x7f", "/", "A folder name can't contain tabs or other control characters"},
        {"c1\xc2\x85", "/", "A folder name can't contain tabs or other control characters"},
        {"no-break\xc2\xa0space", "/", "no error"},
        {"\xc3\x85sa", "/", "no error"},  // Å: a 0x85 byte that is no control
        {" Projects ", "/", "no error"},
        {"Entw\xc3\xbcrfe & Co", ".", "no error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(test::errorText([&] { checkFolderName(c.name, c.delim); }), c.text);
    }
}

// The prefix is given only if there is at least one folder besides the inbox and all such folders
// lie below it. A single outsider such as "Archive" is enough to put new folders at the real top
// level.
TEST(FolderNamesTest, TopLevelFoldersGoBelowInboxOnlyWhereEveryFolderIs) {
    EXPECT_EQ(
        topLevelPrefix({folder("INBOX", "."), folder("INBOX.Sent", "."), folder("INBOX.Trash", ".")}, "."),
        "INBOX.");
    EXPECT_EQ(topLevelPrefix({folder("INBOX", "."), folder("INBOX.Sent", "."), folder("Archive", ".")}, "."),
              "");
    // The inbox is recognised in any letter case, but the prefix is always written in capitals.
    EXPECT_EQ(topLevelPrefix({folder("inbox", "."), folder("Inbox.Sent", ".")}, "."), "INBOX.");
    EXPECT_EQ(topLevelPrefix({folder("INBOX", ".")}, "."), "") << "nothing below INBOX";
    EXPECT_EQ(topLevelPrefix({folder("INBOX", "/"), folder("Sent", "/")}, "/"), "");
    // "INBOXES" begins with "INBOX", but without a delimiter that makes it no child.
    EXPECT_EQ(topLevelPrefix({folder("INBOX", ""), folder("INBOXES", "")}, ""), "") << "flat folders";
}

// On a server without a hierarchy delimiter "Work/Old" is a folder of its own, not a child of "Work":
// deleting or renaming "Work" leaves it alone, and no folder can be made inside another.
using FlatFoldersTest = test::StoreTest;

TEST_F(FlatFoldersTest, AFolderHasNoChildren) {
    namespace peer = test::peer;
    // Each step waits for one exact command with its tag, which fixes the order: after DELETE the
    // list is read again, and after RENAME the old name is unsubscribed, the new one subscribed
    // and the list read once more. An extra command would shift the tags and the script would
    // never finish.
    std::vector<test::PeerStep> script = test::scriptedSignIn();
    script.insert(
        script.end(),
        {
            peer::readUntil("A0004 DELETE \"Work\"\r\n"),
            peer::send("A0004 OK\r\n"),
            peer::readUntil("A0005 LIST \"\" \"*\"\r\n"),
            peer::send(
                "* LIST () NIL INBOX\r\n* LIST () NIL \"Work/Old\"\r\n* LIST () NIL Play\r\nA0005 OK\r\n"),
            peer::readUntil("A0006 RENAME \"Play\" \"Games\"\r\n"),
            peer::send("A0006 OK\r\n"),
            peer::readUntil("A0007 UNSUBSCRIBE \"Play\"\r\n"),
            peer::send("A0007 OK\r\n"),
            peer::readUntil("A0008 SUBSCRIBE \"Games\"\r\n"),
            peer::send("A0008 OK\r\n"),
            peer::readUntil("A0009 LIST \"\" \"*\"\r\n"),
            peer::send(
                "* LIST () NIL INBOX\r\n* LIST () NIL \"Work/Old\"\r\n* LIST () NIL Games\r\nA0009 OK\r\n"),
            peer::readUntil("A0010 LOGOUT\r\n"),
            peer::send("* BYE\r\nA0010 OK\r\n"),
        });
    test::ScriptedPeer server(script);
    const Account account = test::scriptedMailbox(*store, server.port());
    // DELETE is the first command after the signing in, so the session has to learn from these
    // stored rows, with their empty delimiters, that the folders are flat.
    store->saveFolders(account.id,
                       {folder("INBOX", ""), folder("Work", ""), folder("Work/Old", ""), folder("Play", "")});
    // This row has to outlive the deletion of "Work", which a plain test for the beginning of the
    // name would not allow.
    store->saveHeads(account.id, "Work/Old", {head(4)});
    {
        // The session lives in a block of its own because its end sends the LOGOUT that the last
        // steps of the script wait for.
        Session session(*store, *store->account(account.id));
        session.deleteFolder("Work");
        EXPECT_THAT(names(store->folders(account.id)),
                    testing::UnorderedElementsAre("INBOX", "Play", "Work/Old"));
        EXPECT_THAT(store->uidsFrom(account.id, "Work/Old", 0), ElementsAre(4u));
        // Refused without asking the server: the script has no step between the first LIST and the
        // RENAME.
        EXPECT_EQ(test::errorText([&] { session.createFolder("Play", "Inner"); }),
                  "This server doesn't keep folders inside folders");
        EXPECT_EQ(session.renameFolder("Play", "Games"), "Games");
    }
    EXPECT_THAT(server.received(), testing::Not(testing::HasSubstr("DELETE \"Work/Old\"")));
    EXPECT_TRUE(server.waitDone(5000));
}

// A name counts if it equals the folder or begins with the folder plus the delimiter. "Workshop"
// begins with "Work" but not with "Work/", and the underscore in "Work_" stands for itself, not
// for any character. With an empty delimiter nothing lies below anything.
TEST(FolderNamesTest, BelowMeansTheNameAndTheDelimiterNotAPrefix) {
    EXPECT_TRUE(isAtOrBelow("Work", "Work", "/"));
    EXPECT_TRUE(isAtOrBelow("Work/2023", "Work", "/"));
    EXPECT_FALSE(isAtOrBelow("Workshop", "Work", "/"));
    EXPECT_FALSE(isAtOrBelow("Work_x/a", "Work_", "/"));
    EXPECT_FALSE(isAtOrBelow("Work/2023", "Work", ""));
    EXPECT_FALSE(isAtOrBelow("Work", "Work/2023", "/"));
}

// Every test here runs once for each namespace layout. The helpers turn a plain name into the one
// that layout uses, so top("Projects") is "INBOX.Projects" in one and "Projects" in the other, and
// a test body can serve both.
class FolderManagementTest : public test::ImapMailboxTest,
                             public testing::WithParamInterface<test::ImapServer> {
protected:
    FolderManagementTest() {
        useServer(GetParam());
        // Such servers keep the usual folders below INBOX; with INBOX alone nothing tells where they go.
        if (inbox()) other().createFolder("INBOX.Sent");
        // The list is read only after INBOX.Sent exists, because the session places new top-level
        // folders by the folders it knows.
        session->refreshFolders();
    }

    bool inbox() const { return GetParam() == test::ImapServer::InboxDot; }
    // A name at the top level of this layout.
    std::string top(const std::string& name) const { return inbox() ? "INBOX." + name : name; }
    std::string delim() const { return inbox() ? "." : "/"; }
    // Asks the server through the other connection, so a folder counts as made or gone only if the
    // server says so, whatever the session or the store holds.
    std::vector<std::string> listed() { return names(other().listFolders()); }
    bool listedHas(const std::string& name) {
        const std::vector<std::string> all = listed();
        return std::find(all.begin(), all.end(), name) != all.end();
    }
};

TEST_P(FolderManagementTest, TheListAndItsRolesComeFromTheServer) {
    // The role must be found although the folder is not called "Trash".
    if (inbox()) other().createFolder("INBOX.Deleted Messages");
    // Emptied so that folderRoles can't answer from the list the fixture has already stored.
    store->saveFolders(account.id, {});
    const std::map<std::string, std::string> roles = session->folderRoles();  // loads the list
    EXPECT_EQ(names(store->folders(account.id)), names(session->refreshFolders()));
    EXPECT_EQ(roles.at("inbox"), "INBOX");
    if (inbox()) {
        EXPECT_EQ(roles.at("sent"), "INBOX.Sent");
        EXPECT_EQ(roles.at("trash"), "INBOX.Deleted Messages");
        // A role without a folder is missing from the map, not present with an empty name, so
        // callers have to look before they use at().
        EXPECT_FALSE(roles.count("drafts"));
        EXPECT_EQ(store->folders(account.id)[1].delim, ".");
    } else {
        EXPECT_EQ(roles.at("sent"), "Sent");
        EXPECT_EQ(roles.at("drafts"), "Drafts");
        EXPECT_EQ(roles.at("trash"), "Trash");
        EXPECT_EQ(roles.at("spam"), "Junk");
    }
}

TEST_P(FolderManagementTest, AFolderMadeAtTheTopLevelFollowsTheLayout) {
    record();
    // An empty parent means the top level of the layout, and the caller gets back the full name
    // with any INBOX prefix added.
    EXPECT_EQ(session->createFolder("", " Projects "), top("Projects"));
    EXPECT_TRUE(listedHas(top("Projects")));
    EXPECT_THAT(names(store->folders(account.id)), testing::Contains(top("Projects")))
        << "the list is reloaded";
    // The subscription has to follow the creation, since mail programs that show only subscribed
    // folders would otherwise not list the new one.
    EXPECT_THAT(commandsLike("^(CREATE|SUBSCRIBE) "),
                ElementsAre("CREATE \"" + top("Projects") + "\"", "SUBSCRIBE \"" + top("Projects") + "\""));

    // With a parent given, the prefix is not added again: the parent's name already carries it.
    EXPECT_EQ(session->createFolder(top("Projects"), "Tasks"), top("Projects") + delim() + "Tasks");
    EXPECT_TRUE(listedHas(top("Projects") + delim() + "Tasks"));
}

// Names are passed in as UTF-8 but returned as the server knows them. A parent is therefore
// encoded already and only the new level may be encoded: doing it twice would turn "&APw-" into
// "&-APw-", a different folder.
TEST_P(FolderManagementTest, NonEnglishNamesTravelInModifiedUtf7LevelByLevel) {
    const std::string parent = session->createFolder("", "Entw\xc3\xbcrfe & Pl\xc3\xa4ne");
    EXPECT_EQ(parent, top("Entw&APw-rfe &- Pl&AOQ-ne"));
    const std::string child = session->createFolder(parent, "\xe6\x97\xa5\xe6\x9c\xac");
    EXPECT_EQ(child, parent + delim() + "&ZeVnLA-");
    EXPECT_TRUE(listedHas(child));
    const std::vector<Folder> folders = store->folders(account.id);
    auto found =
        std::find_if(folders.begin(), folders.end(), [&](const Folder& f) { return f.name == child; });
    ASSERT_NE(found, folders.end());
    // The display name is decoded over the whole path, so the parent's level is readable too.
    EXPECT_EQ(found->display, top("Entw\xc3\xbcrfe & Pl\xc3\xa4ne") + delim() + "\xe6\x97\xa5\xe6\x9c\xac");

    // Renaming takes just the new last level, in UTF-8, and keeps the parent as it is.
    EXPECT_EQ(session->renameFolder(child, "\xc3\x84rger"), parent + delim() + "&AMQ-rger");
    EXPECT_TRUE(listedHas(parent + delim() + "&AMQ-rger"));
}

// Names are trimmed and then compared with the existing ones regardless of letter case, so " work
// " meets "Work". The message repeats the name as typed, without the spaces.
TEST_P(FolderManagementTest, BadOrTakenNamesAreRefusedBeforeAnythingIsSent) {
    session->createFolder("", "Work");
    // Recording starts after "Work" is made, so its CREATE does not count in the check at the end.
    record();
    const std::string d = delim();
    struct Case {
        std::string parent, name, text;
    } cases[] = {
        {"", "a" + d + "b", "A folder name can't contain \"" + d + "\""},
        {"", "100%", "A folder name can't contain * % or quotes"},
        {"", "   ", "Give the folder a name"},
        {"", " work ", "There's already a folder called work"},
        {"", "WORK", "There's already a folder called WORK"},
        {top("Work"), "x*", "A folder name can't contain * % or quotes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(test::errorText([&] { session->createFolder(c.parent, c.name); }), c.text);
    }
    EXPECT_EQ(test::errorText([&] { session->renameFolder(top("Work"), "work"); }),
              "There's already a folder called work")
        << "a change of letter case only meets the folder itself";
    EXPECT_EQ(session->renameFolder(top("Work"), " Work "), top("Work")) << "the same name: nothing to do";
    // IMAP treats INBOX as the same mailbox in any letter case, so each spelling has to be
    // refused.
    for (const char* inboxName : {"INBOX", "inbox", "InBox"}) {
        EXPECT_EQ(test::errorText([&] { session->renameFolder(inboxName, "Post"); }),
                  "The inbox can't be renamed");
        EXPECT_EQ(test::errorText([&] { session->deleteFolder(inboxName); }), "The inbox can't be deleted");
    }
    // Covers every call since recording began: the refusals and the rename to the same name all
    // ended before a changing command went out.
    EXPECT_THAT(commandsLike("^(CREATE|RENAME|DELETE) "), IsEmpty());
}

TEST_P(FolderManagementTest, RenamingCarriesTheRowsAndRulesOfTheFolderAndItsChildren) {
    const std::string d = delim();
    const std::string archive = session->createFolder("", "Archive2");
    const std::string year = session->createFolder(archive, "2023");
    const std::string quarter = session->createFolder(year, "Q1");
    const std::string other2 = session->createFolder(archive, "2023x");
    // Each head carries its folder's original name as its subject, so after the rename a row still
    // tells which folder it came from.
    for (const std::string& name : {year, quarter, other2}) {
        MsgHead head;
        head.uid = 5;
        head.subject = name;
        store->saveHeads(account.id, name, {head});
        store->saveFolderState(account.id, name, FolderState{9, 6, 1, 1, 0});
    }
    // The rule points at the grandchild, so it has to follow a rename made one level above its
    // folder.
    Rule rule;
    rule.accountId = account.id;
    rule.field = "from";
    rule.value = "boss";
    rule.folder = quarter;
    store->saveRule(rule);

    // Only the front of each name below changes: with "/" as delimiter, "Archive2/2023/Q1" becomes
    // "Archive2/Old/Q1".
    EXPECT_EQ(session->renameFolder(year, "Old"), archive + d + "Old");
    EXPECT_TRUE(listedHas(archive + d + "Old" + d + "Q1"));
    EXPECT_FALSE(listedHas(year));
    EXPECT_EQ(store->heads(account.id, archive + d + "Old", 10, 0).at(0).subject, year);
    EXPECT_EQ(store->heads(account.id, archive + d + "Old" + d + "Q1", 10, 0).at(0).subject, quarter);
    EXPECT_EQ(store->heads(account.id, other2, 10, 0).at(0).subject, other2)
        << "a name that only begins alike";
    // The uidvalidity has to move along with the rows, as the stored uids mean something only
    // together with it.
    EXPECT_EQ(store->folderState(account.id, archive + d + "Old").uidvalidity, 9u);
    EXPECT_EQ(store->rules(account.id).at(0).folder, archive + d + "Old" + d + "Q1");
}

// The tree is Projects with A and C inside it and B inside A. "Projects_x" stands beside it and
// must survive on the server and in the store.
TEST_P(FolderManagementTest, DeletingGoesDeepestFirstAndDetachesRules) {
    const std::string d = delim();
    const std::string projects = session->createFolder("", "Projects");
    const std::string a = session->createFolder(projects, "A");
    const std::string b = session->createFolder(a, "B");
    const std::string c = session->createFolder(projects, "C");
    const std::string keep = session->createFolder("", "Projects_x");
    for (const std::string& name : {projects, a, b, c, keep}) {
        store->saveHeads(account.id, name, {head(1)});
    }
    Rule moveOnly;
    moveOnly.accountId = account.id;
    moveOnly.field = "subject";
    moveOnly.value = "report";
    moveOnly.folder = a;
    store->saveRule(moveOnly);
    // A copy of the first rule that also marks messages read. The id is set to 0 so that it is
    // saved as a second rule and does not replace the first.
    Rule alsoMarks = moveOnly;
    alsoMarks.id = 0;
    alsoMarks.markRead = true;
    alsoMarks.folder = b;
    store->saveRule(alsoMarks);
    record();

    session->deleteFolder(projects);

    const std::vector<std::string> deletes = commandsLike("^DELETE ");
    // Stops the test here if the number is wrong, since the lines below index into the list.
    ASSERT_EQ(deletes.size(), 4u);
    EXPECT_EQ(deletes[0], "DELETE \"" + b + "\"");
    // A and C are equally deep, so either may go first. What counts is that B goes before A, and
    // that the parent goes last, when nothing is left inside it.
    EXPECT_THAT(std::vector<std::string>(deletes.begin() + 1, deletes.begin() + 3),
                testing::UnorderedElementsAre("DELETE \"" + a + "\"", "DELETE \"" + c + "\""));
    EXPECT_EQ(deletes[3], "DELETE \"" + projects + "\"");
    for (const std::string& name : {projects, a, b, c}) {
        EXPECT_FALSE(listedHas(name)) << name;
        EXPECT_THAT(storedUids(name), IsEmpty()) << name;
    }
    EXPECT_TRUE(listedHas(keep));
    EXPECT_THAT(storedUids(keep), ElementsAre(1u));
    // Both rules are still there after the deletion; they only lose their target folder.
    const std::vector<Rule> rules = store->rules(account.id);
    ASSERT_EQ(rules.size(), 2u);
    for (const Rule& rule : rules) {
        EXPECT_EQ(rule.folder, "");
        // One check serves both rules: the first does not mark messages read and must be off, the
        // second does and must stay on.
        EXPECT_EQ(rule.enabled, rule.markRead) << "only the rule whose one action was the move is off";
    }
}

TEST_P(FolderManagementTest, AMissingRoleFolderIsMadeWhereTheServerTakesIt) {
    record();
    if (inbox()) {
        // The fixture made only INBOX.Sent here, so there is no trash yet and asking for it
        // creates one below the inbox, like its neighbour.
        EXPECT_EQ(session->specialFolder("trash"), "INBOX.Trash");
        EXPECT_TRUE(listedHas("INBOX.Trash"));
        // The new folder now holds the role, so later calls find it; the check that follows allows
        // just one CREATE.
        EXPECT_EQ(session->folderRoles().at("trash"), "INBOX.Trash");
        EXPECT_THAT(commandsLike("^CREATE "), ElementsAre("CREATE \"INBOX.Trash\""));
    } else {
        EXPECT_EQ(session->specialFolder("trash"), "Trash");
        EXPECT_THAT(commandsLike("^CREATE "), IsEmpty()) << "the flagged folder is there";
    }
    // Not every missing role gets a folder: in both layouts, asking for the archive is an error.
    EXPECT_EQ(test::errorText([&] { session->specialFolder("archive"); }), "No archive folder");
}

// The layout's name is added to each test's name, so a failure shows at once which of the two it
// happened in.
INSTANTIATE_TEST_SUITE_P(Layouts, FolderManagementTest,
                         testing::Values(test::ImapServer::Full, test::ImapServer::InboxDot),
                         [](const auto& info) { return std::string(test::serverName(info.param)); });

}  // namespace
}  // namespace kivo
