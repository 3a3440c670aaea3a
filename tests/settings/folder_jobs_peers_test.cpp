// Managing folders from the main window against Dovecot (folders beside INBOX with "/", and every folder
// below INBOX with ".") and against the Kivo server double: creating at the top and under the inbox, a
// taken name leaving its error in the prompt, renaming the parent of the folder on show, deleting a folder
// that holds a message and is the target of two rules, emptying the trash and marking a folder read, each
// checked on the server by a second client. A rename whose prompt was cancelled leaves Settings open.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "app/app.h"
#include "net/imap.h"
#include "net/server_link.h"
#include "platform/keys.h"
#include "platform/message_box.h"
#include "platform/ui_thread.h"
#include "store/store.h"
#include "tests/app/main_window_fixture.h"
#include "tests/peers/mail_filler.h"
#include "tests/peers/mail_peers.h"
#include "tests/peers/mailbox_of.h"
#include "tests/servers/kivo_server.h"
#include "tests/support/test_ca.h"
#include "tests/ui/injected_input.h"

namespace kivo {
namespace {

std::string letter(int n) {
    const std::string s = std::to_string(n);
    return "From: Sender <s" + s + "@example.org>\r\nTo: reader@example.test\r\nSubject: Letter " + s +
           "\r\nDate: Tue, 12 Mar 2024 10:20:30 +0100\r\nMessage-ID: <folders" + s +
           "@example.org>\r\nContent-Type: text/plain\r\n\r\nText " + s + ".\r\n";
}

// Where the folders live, seen by a client of the test's own.
class Backend {
public:
    virtual ~Backend() = default;
    virtual Account account() = 0;
    // The separator between folder levels. Tests join full names with it, because the same folder
    // is INBOX/Sub on one server and INBOX.Sub on another.
    virtual std::string delim() = 0;
    // The full name of a folder at the top level as this server makes them.
    virtual std::string top(const std::string& name) = 0;
    virtual void create(const std::string& full) = 0;
    virtual void add(const std::string& folder, int n) = 0;
    virtual std::vector<std::string> folders() = 0;
    virtual uint64_t messages(const std::string& folder) = 0;
    virtual uint64_t unseen(const std::string& folder) = 0;
    virtual void holdRename() {}
    virtual void releaseRename() {}
};

// Looks at the mailbox through an IMAP connection of its own, logged in as the same user that
// account() gives the app. What it reports therefore comes from the server and not from the app's
// state.
class DovecotBackend : public Backend {
public:
    DovecotBackend(test::MailPeers& peers, bool inboxDot) : peers(peers), inboxDot(inboxDot) {
        user = peers.addUser();
        imap = std::make_unique<Imap>(peers.imap().host, peers.imap().port, kSecurityStartTls, 30, false);
        imap->login(user.name, user.password);
        // Has to follow the login, as it sends CREATE over that connection. The trash test needs a
        // folder with the trash role once the app has listed the folders.
        if (inboxDot) create("INBOX.Trash");
    }
    Account account() override { return test::imapMailboxOf(user, peers.imap()); }
    std::string delim() override { return inboxDot ? "." : "/"; }
    // With inboxDot "Projects" becomes "INBOX.Projects"; otherwise the name stays as it is.
    std::string top(const std::string& name) override { return inboxDot ? "INBOX." + name : name; }
    void create(const std::string& full) override {
        imap->command({{"CREATE ", false}, imapString(full)}, true);
    }
    void add(const std::string& folder, int n) override { test::appendRaw(*imap, folder, letter(n)); }
    std::vector<std::string> folders() override {
        std::vector<std::string> names;
        for (const Folder& f : imap->listFolders()) names.push_back(f.name);
        return names;
    }
    uint64_t messages(const std::string& folder) override { return imap->status(folder).messages; }
    uint64_t unseen(const std::string& folder) override {
        // UID SEARCH looks only in the selected folder, so the select comes first on every call.
        // The count is the number of UIDs found.
        imap->select(folder, true, true);
        return imap->uidSearch({{"UNSEEN", false}}, false).size();
    }

    test::MailPeers& peers;
    bool inboxDot;
    test::MailUser user;
    std::unique_ptr<Imap> imap;
};

// Reads and changes the double's model directly instead of connecting as a client. The app reaches
// the same double through the link the constructor saves in the store, so this object must exist
// before the app is opened.
class ServerBackend : public Backend {
public:
    explicit ServerBackend(Store& store) {
        saveServerLink(store, {server.url(), server.issueKey("test PC")});
    }
    // Carries no host or password: the address and key are in the saved server link, and remoteId
    // says which of the server's mailboxes this is.
    Account account() override {
        Account a;
        a.label = "Work";
        a.email = "alice@example.test";
        a.kind = "server";
        a.remoteId = test::KivoServer::kMailbox;
        return a;
    }
    std::string delim() override { return "/"; }
    std::string top(const std::string& name) override { return name; }
    void create(const std::string& full) override {
        server.with(
            [&](test::KivoModel& m) { m.addFolder(m.mailboxes.at(test::KivoServer::kMailbox), full); });
    }
    void add(const std::string& folder, int n) override {
        server.addMessage(test::KivoServer::kMailbox, folder, letter(n));
    }
    std::vector<std::string> folders() override {
        // The names are copied out inside the callback and returned by value, so the caller keeps
        // no reference into the model.
        return server.with([](test::KivoModel& m) {
            std::vector<std::string> names;
            for (const auto& [name, unused] : m.mailboxes.at(test::KivoServer::kMailbox).folders)
                names.push_back(name);
            return names;
        });
    }
    uint64_t messages(const std::string& folder) override {
        return server.with([&](test::KivoModel& m) {
            const test::KivoFolder* f = m.mailboxes.at(test::KivoServer::kMailbox).folder(folder);
            // A folder that doesn't exist counts as 0 too, so a zero alone doesn't tell an empty
            // folder from a missing one. Use folders() for that.
            return f ? static_cast<uint64_t>(f->messages.size()) : 0;
        });
    }
    uint64_t unseen(const std::string& folder) override {
        return server.with([&](test::KivoModel& m) {
            const test::KivoFolder* f = m.mailboxes.at(test::KivoServer::kMailbox).folder(folder);
            return f ? f->unseen() : 0;
        });
    }
    void holdRename() override { server.hold("folder_rename"); }
    void releaseRename() override { server.release("folder_rename"); }

    test::KivoServer server;
};

enum class Kind { dovecotSlash, dovecotDot, server };

// Runs each test once per kind of server. SetUp makes the backend, the test may then prepare
// folders and messages through it, and open() starts the app over the result. Folders made before
// open() are there for the app's first listing.
class FolderJobs : public test::MainWindowTest, public ::testing::WithParamInterface<Kind> {
protected:
    void SetUp() override {
        // Comes before the backend is made, because the Dovecot one already connects with STARTTLS
        // in its constructor.
        test::TestCa::get().trust();
        ASSERT_TRUE(Canvas::loadBuiltinFonts());
        switch (GetParam()) {
            case Kind::dovecotSlash:
                backend = std::make_unique<DovecotBackend>(test::MailPeers::dovecotOnly(), false);
                break;
            case Kind::dovecotDot:
                backend = std::make_unique<DovecotBackend>(test::MailPeers::inboxDot(), true);
                break;
            case Kind::server:
                backend = std::make_unique<ServerBackend>(*store);
                break;
        }
        d = backend->delim();
        // Answers every question with OK at once and keeps its text, so deleting and emptying go
        // on without a dialog and the tests can compare the wording.
        setMessageBoxHandler([this](const MessageBoxRequest& box) {
            asked.push_back(box.text);
            return BoxAnswer::ok;
        });
    }
    void TearDown() override {
        // The handler captures this fixture but is set outside it. Left in place, a later message
        // box would write into a destroyed object.
        setMessageBoxHandler({});
        MainWindowTest::TearDown();
    }

    // The main window, unlocked over the mailbox, once its folders are listed.
    void open() {
        // A failed ASSERT in here only leaves open() itself, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        id = store->saveAccount(backend->account());
        openHeadless();
        ASSERT_TRUE(settle([&] { return !app->findAccount(id)->folders.empty(); }));
        app->stopWatchers();
    }
    // Hides the base fixture's settle, so the waits in these tests, toasted() included, last up to
    // 30 s unless a call says otherwise.
    bool settle(const std::function<bool()>& done, int ms = 30000) {
        return MainWindowTest::settle(done, ms, 0);
    }
    // Asks the server afresh each time, so true means the change has arrived there and not just in
    // the app's list.
    bool listed(const std::string& folder) {
        const std::vector<std::string> names = backend->folders();
        return std::find(names.begin(), names.end(), folder) != names.end();
    }
    // Fills and confirms the prompt that is open, so createFolderUi or renameFolderUi has to be
    // called first.
    void typeName(const std::u16string& name) {
        app->promptField.setText(name);
        app->submitPrompt();
    }
    // Compares the whole text. Each toast awaited within one test is worded differently, so one
    // left from an earlier step can't end a later wait.
    bool toasted(const std::u16string& text) {
        return settle([&] { return app->toastText == text; });
    }

    std::unique_ptr<Backend> backend;
    std::vector<std::string> asked;
    std::string d;
    int64_t id = 0;
};

TEST_P(FolderJobs, CreatesAtTheTopAndUnderTheInboxAndKeepsATakenNameInThePrompt) {
    ASSERT_NO_FATAL_FAILURE(open());
    App& a = *app;
    a.createFolderUi(id, "");
    EXPECT_EQ(a.promptTitle, u"New folder");
    // The spaces around the name are dropped: the toast and the server both show "Projects".
    typeName(u"  Projects ");
    EXPECT_TRUE(a.promptBusy);
    ASSERT_TRUE(toasted(u"Folder Projects created"));
    EXPECT_EQ(a.sheet, kSheetNone);
    EXPECT_TRUE(listed(backend->top("Projects")));
    EXPECT_TRUE(a.findAccount(id)->moreFolders);

    // Creating at the top has just set this. It is cleared so that the check below can tell
    // whether creating under the inbox sets it again.
    a.findAccount(id)->moreFolders = false;
    a.createFolderUi(id, "INBOX");
    EXPECT_EQ(a.promptTitle, u"New folder in Inbox");
    typeName(u"Sub");
    ASSERT_TRUE(toasted(u"Folder Sub created"));
    EXPECT_TRUE(listed("INBOX" + d + "Sub"));
    EXPECT_FALSE(a.findAccount(id)->moreFolders);  // under the inbox: the list stays as it was

    a.createFolderUi(id, "");
    typeName(u"Projects");
    // A refused name brings no new toast to wait for, so the end of the job is seen by the prompt
    // no longer being busy.
    ASSERT_TRUE(settle([&] { return !a.promptBusy; }));
    EXPECT_EQ(a.sheet, kSheetPrompt);
    // Only this one word is looked for, which leaves the rest of the wording free to differ
    // between servers.
    EXPECT_NE(a.promptError.find(u"already"), std::u16string::npos)
        << std::string(a.promptError.begin(), a.promptError.end());
    // Correcting the name and confirming again creates it.
    typeName(u"Projects 2");
    ASSERT_TRUE(toasted(u"Folder Projects 2 created"));
    EXPECT_TRUE(listed(backend->top("Projects 2")));
}

TEST_P(FolderJobs, RenamingTheParentOfTheShownFolderKeepsItShown) {
    const std::string parent = backend->top("Parent"), child = parent + d + "Child";
    // "Parents" starts with "Parent" but isn't below it. A rename that compared names without the
    // separator would turn it into "Familys".
    const std::string sibling = backend->top("Parents");
    backend->create(parent);
    backend->create(child);
    backend->create(sibling);
    backend->add(child, 1);
    ASSERT_NO_FATAL_FAILURE(open());
    App& a = *app;
    a.selectFolder(id, child, true);
    ASSERT_TRUE(settle([&] { return a.rows.size() == 1; }));
    a.renameFolderUi(id, parent);
    // The prompt shows just the last part of the name, also where the full name is INBOX.Parent.
    EXPECT_EQ(a.promptTitle, u"Rename Parent");
    EXPECT_EQ(a.promptField.text, u"Parent");
    typeName(u"Family");
    ASSERT_TRUE(toasted(u"Renamed to Family"));
    const std::string moved = backend->top("Family") + d + "Child";
    // Checked without waiting: the shown folder must already have its new name when the toast
    // appears.
    EXPECT_EQ(a.curFolder, moved);
    EXPECT_TRUE(listed(moved));
    EXPECT_TRUE(listed(sibling));  // only the prefix is shared: untouched
    ASSERT_TRUE(settle([&] { return a.rows.size() == 1; }));
}

TEST_P(FolderJobs, DeletingAFolderWithAMessageAndTwoRulesSaysSo) {
    const std::string doomed = backend->top("Doomed");
    backend->create(doomed);
    backend->add(doomed, 2);
    ASSERT_NO_FATAL_FAILURE(open());
    App& a = *app;
    for (const char* value : {"alpha", "beta"}) {
        Rule rule;
        rule.accountId = id;
        rule.field = "subject";
        rule.value = value;
        rule.folder = doomed;
        store->saveRule(rule);
    }
    a.selectFolder(id, doomed, true);
    // The question below quotes the number of messages, so the app's count has to be in before the
    // delete starts.
    ASSERT_TRUE(
        settle([&] { return a.rows.size() == 1 && a.findAccount(id)->counts[doomed].messages == 1; }));
    a.deleteFolderUi(id, doomed);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(
        asked[0],
        "Delete the folder \"Doomed\"?\n\n1 message in it is deleted from the server too. This can't be "
        "undone.\n\n2 rules move mail into it; they'll stop moving.");
    EXPECT_EQ(a.curFolder, "INBOX");  // the shown folder left first
    ASSERT_TRUE(toasted(u"Folder Doomed deleted"));
    EXPECT_FALSE(listed(doomed));
}

TEST_P(FolderJobs, EmptyingTheTrashCountsWhatWentAndMarkReadReachesTheServer) {
    ASSERT_NO_FATAL_FAILURE(open());
    App& a = *app;
    // Taken from the app's own roles, since the full name depends on the server; this is only
    // known after open().
    const std::string trash = a.findAccount(id)->roles["trash"];
    ASSERT_FALSE(trash.empty());
    backend->add(trash, 3);
    backend->add(trash, 4);
    backend->add("INBOX", 5);
    backend->add("INBOX", 6);
    a.selectFolder(id, trash, true);
    ASSERT_TRUE(settle([&] { return a.rows.size() == 2; }));
    a.emptyFolderUi(id, trash);
    EXPECT_EQ(asked.back(), "Permanently delete all 2 messages in Trash?\n\nThis can't be undone.");
    EXPECT_TRUE(a.rows.empty());  // at once
    ASSERT_TRUE(toasted(u"Trash emptied (2)"));
    // Not polled: by the time the toast gives the count, the server must have removed the
    // messages.
    EXPECT_EQ(backend->messages(trash), 0u);

    a.selectFolder(id, "INBOX", true);
    ASSERT_TRUE(settle([&] { return a.rows.size() == 2; }));
    // Shows that listing the letters left them unseen on the server, so the later zero can only
    // come from markFolderRead.
    ASSERT_EQ(backend->unseen("INBOX"), 2u);
    a.markFolderRead(id, "INBOX");
    // The rows and the count change within the call itself; the server follows later, which is why
    // only the last check waits.
    EXPECT_TRUE(std::all_of(a.rows.begin(), a.rows.end(), [](const MsgHead& h) { return h.seen; }));
    EXPECT_EQ(a.findAccount(id)->counts["INBOX"].unseen, 0);
    ASSERT_TRUE(settle([&] { return backend->unseen("INBOX") == 0; }));
}

// The server double holds the rename until the test lets it go.
class CancelledRename : public FolderJobs {};

TEST_P(CancelledRename, FinishingAfterItsPromptWasCancelledLeavesSettingsOpen) {
    backend->create("Old");
    ASSERT_NO_FATAL_FAILURE(open());
    App& a = *app;
    // Must be in place before the name is confirmed, or the rename could finish before Esc is
    // pressed.
    backend->holdRename();
    a.renameFolderUi(id, "Old");
    typeName(u"New");
    ASSERT_TRUE(a.promptBusy);
    test::sendKey(a.hwnd, kKeyEscape, false, false);
    EXPECT_EQ(a.sheet, kSheetNone);
    // Settings now stands where the prompt was. When the rename finishes it may close only its own
    // prompt, not whatever sheet is open by then.
    a.openSettings(2);
    backend->releaseRename();
    ASSERT_TRUE(toasted(u"Renamed to New"));
    EXPECT_EQ(a.sheet, kSheetSettings);
    EXPECT_TRUE(listed("New"));
}

INSTANTIATE_TEST_SUITE_P(Servers, FolderJobs,
                         ::testing::Values(Kind::dovecotSlash, Kind::dovecotDot, Kind::server),
                         [](const auto& info) {
                             // These become part of the test names, where GoogleTest wants only
                             // letters and digits, for example
                             // Servers/FolderJobs.<test>/DovecotDot.
                             return info.param == Kind::dovecotSlash ? std::string("DovecotSlash")
                                    : info.param == Kind::dovecotDot ? std::string("DovecotDot")
                                                                     : std::string("KivoServer");
                         });

// Runs with the server double alone, because holdRename() does nothing for Dovecot. The tests of
// FolderJobs aren't repeated here, as a TEST_P belongs only to the suite it names.
INSTANTIATE_TEST_SUITE_P(Server, CancelledRename, ::testing::Values(Kind::server));

}  // namespace
}  // namespace kivo
