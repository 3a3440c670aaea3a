// The main window's mail view on a real window (under Xvfb) against Dovecot: a mailbox with the special
// folders, nested folders, a "[Gmail]"-style folder and an "all mail" folder shows in the sidebar, its
// inbox lists, typing narrows the cached rows, Enter searches the server, Esc comes back (and a late
// result is dropped); photographed.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>

#include "net/imap.h"
#include "platform/keys.h"
#include "sync/account_lanes.h"
#include "tests/app/dovecot_main_window.h"
#include "tests/peers/mail_peers.h"
#include "tests/ui/desktop.h"
#include "tests/ui/injected_input.h"
#include "ui/wide_text.h"

namespace kivo {
namespace {

using test::screenshot;
using test::xdo;

// Dovecot with an "all mail" folder beside the usual special folders.
test::MailPeers& peers() {
    static test::MailPeers p([] {
        test::MailPeersOptions o;
        o.postfix = false;
        o.extraDovecotConfig =
            "namespace inbox {\n  mailbox \"All Mail\" {\n    special_use = \\All\n    auto = create\n  "
            "}\n}\n";
        return o;
    }());
    return p;
}

std::string mail(const std::string& from, const std::string& subject, const std::string& body) {
    return "From: " + from + "\r\nTo: Reader <reader@example.test>\r\nSubject: " + subject +
           "\r\nDate: Tue, 12 Mar 2024 10:20:30 +0100\r\nMessage-ID: <" +
           std::to_string(std::hash<std::string>()(subject)) +
           "@example.org>\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + body +
           "\r\n";
}

class MailViewDovecot : public test::DovecotMainWindow {
protected:
    MailViewDovecot() : DovecotMainWindow(peers()) {}

    void SetUp() override {
        ASSERT_TRUE(initUi()) << "needs an X server";
        DovecotMainWindow::SetUp();
        Imap& o = other();
        for (const char* f : {"Work", "Work/Projects", "Work/Projects/2024", "[Gmail]/Starred", "Receipts"})
            o.command({{"CREATE ", false}, imapString(f)}, true);
        append("INBOX", mail("Alice Martin <alice@example.org>", "Invoice 2024-117", "Please pay."));
        append("INBOX", mail("Bob <bob@shop.test>", "Your order has shipped", "On its way."));
        append("INBOX", mail("=?UTF-8?Q?Caf=C3=A9_M=C3=BCller?= <info@cafe.test>",
                             "=?UTF-8?Q?R=C3=A9servation_confirm=C3=A9e?=", "A table for two."));
        append("INBOX", mail("carol@example.net", "Lunch on Friday?", "At noon."));
        append("INBOX",
               mail("Dave <dave@example.org>", "Quarterly figures", "The invoice total is attached."));
        append("Work", mail("Erin <erin@example.org>", "Plans", "Work plans."));

        Account a = mailbox();
        a.label = "Dovecot";
        a.color = "#7c3aed";
        id = store->saveAccount(a);
    }

    // The main window, shown, unlocked, once its inbox has listed.
    App& open() {
        EXPECT_TRUE(openOnDesktop([&] { return app->rows.size() == 5; }));
        return *app;
    }
    std::vector<uint64_t> uids() {
        std::vector<uint64_t> out;
        for (const MsgHead& h : app->rows) out.push_back(h.uid);
        return out;
    }
    std::vector<HotRect> hotsOf(int kind) {
        std::vector<HotRect> out;
        for (const HotRect& h : app->hots)
            if (h.kind == kind) out.push_back(h);
        return out;
    }
    // A click at the middle of the first region of that kind, through the desktop.
    void clickOn(int kind) {
        std::vector<HotRect> found = hotsOf(kind);
        ASSERT_FALSE(found.empty()) << kind;
        const Rect r = found.front().rect;
        ASSERT_EQ(xdo("mousemove " + std::to_string(int(r.x + r.width / 2)) + " " +
                      std::to_string(int(r.y + r.height / 2)) + " click 1"),
                  0);
    }
};

TEST_F(MailViewDovecot, TheMailboxShowsWithItsFoldersAndItsInbox) {
    App& a = open();
    ASSERT_EQ(a.curAccount, id);
    EXPECT_EQ(a.curFolder, "INBOX");
    EXPECT_EQ(a.folderTotal, 5);
    EXPECT_EQ(a.rows.front().subject, "Quarterly figures");
    ASSERT_EQ(a.accounts.size(), 1u);
    a.accounts[0].moreFolders = true;
    a.invalidate();
    pumpUi(300);
    std::vector<std::string> keys;
    for (const HotRect& h : hotsOf(kHotFolderRow)) keys.push_back(h.key);
    // The special folders by role, then the others; neither "[Gmail]" itself nor the "all mail" folder.
    const std::vector<std::string> expected = {"INBOX",
                                               "Sent",
                                               "Junk",
                                               "Drafts",
                                               "Trash",
                                               "[Gmail]/Starred",
                                               "Archive",
                                               "Receipts",
                                               "Work",
                                               "Work/Projects",
                                               "Work/Projects/2024"};
    EXPECT_EQ(keys, expected);
    screenshot("mail_view_dovecot.png");

    // Another folder: its own rows, synchronised on the way.
    a.selectFolder(id, "Work", true);
    EXPECT_TRUE(settle([&] { return a.rows.size() == 1; }));
    EXPECT_EQ(a.rows.front().subject, "Plans");
    EXPECT_EQ(store->getSetting("ui_cur", ""), std::to_string(id) + "|Work");
}

TEST_F(MailViewDovecot, TypingFiltersEnterSearchesTheServerAndEscComesBack) {
    App& a = open();
    // Typed by the desktop into the search box.
    clickOn(kHotField);
    ASSERT_EQ(a.focusedField, &a.searchField);
    ASSERT_EQ(xdo("type --delay 30 invoice"), 0);
    EXPECT_TRUE(settle([&] { return a.listFilter == u"invoice"; }));
    ASSERT_EQ(a.rows.size(), 1u);
    EXPECT_EQ(a.rows[0].subject, "Invoice 2024-117");
    screenshot("mail_view_dovecot_filter.png");

    // Enter: the server finds the word in a body too.
    ASSERT_EQ(xdo("key Return"), 0);
    ASSERT_TRUE(settle([&] { return a.serverResults; }));
    ASSERT_EQ(a.rows.size(), 2u);
    EXPECT_EQ(a.rows[0].subject, "Quarterly figures");
    EXPECT_EQ(a.rows[1].subject, "Invoice 2024-117");
    EXPECT_EQ(a.serverTotal, 2);
    EXPECT_EQ(a.searchBannerText(), u"2 matches on the server for \u201cinvoice\u201d");
    screenshot("mail_view_dovecot_server_search.png");

    // Esc: the cached list again.
    clickOn(kHotField);
    ASSERT_EQ(xdo("key Escape"), 0);
    EXPECT_TRUE(settle([&] { return !a.serverResults && a.rows.size() == 5; }));
    EXPECT_TRUE(a.listFilter.empty());

    // More typing as a table of queries, as characters the desktop would deliver.
    struct {
        std::u16string query;
        std::vector<std::string> subjects;
    } cases[] = {
        {u"ALICE", {"Invoice 2024-117"}},            // a name, either case
        {u"shop.test", {"Your order has shipped"}},  // an address
        {u"caf\u00e9",
         {"R\xC3\xA9servation confirm\xC3\xA9"
          "e"}},             // a decoded name
        {u"CAF\u00c9", {}},  // other bytes than "é"
        {u"example.org", {"Quarterly figures", "Invoice 2024-117"}},
        {u"reader",
         {"Quarterly figures", "Lunch on Friday?",
          "R\xC3\xA9servation confirm\xC3\xA9"
          "e",
          "Your order has shipped", "Invoice 2024-117"}},  // the recipient
        {u"?", {"Lunch on Friday?"}},
    };
    for (const auto& c : cases) {
        a.focusField(&a.searchField);
        test::sendKey(a.hwnd, 'A', true);
        test::sendKey(a.hwnd, kKeyBackspace);
        test::sendChars(a.hwnd, c.query);
        std::vector<std::string> got;
        for (const MsgHead& h : a.rows) got.push_back(h.subject);
        EXPECT_EQ(got, c.subjects) << toUtf8(c.query);
    }
}

TEST_F(MailViewDovecot, ALateSearchResultAfterEscIsDropped) {
    App& a = open();
    const std::vector<uint64_t> cached = uids();
    // The lane is busy while the user searches and gives up.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    a.laneFor(id).post([released](Session&) { released.wait(); }, {});
    a.searchField.text = u"shipped";
    a.serverSearch();
    a.serverSearch();  // Enter twice: one search
    EXPECT_TRUE(a.serverSearching);
    a.clearSearch();
    EXPECT_FALSE(a.serverSearching);
    // A search started again before the first answers gets only its own result.
    a.searchField.text = u"Lunch";
    a.serverSearch();
    const uint64_t second = a.searchGeneration;
    std::atomic<bool> drained{false};
    a.laneFor(id).post([&a, &drained](Session&) { postToUi(a.hwnd, [&drained] { drained = true; }); }, {});
    release.set_value();
    ASSERT_TRUE(settle([&] { return drained.load(); }));
    EXPECT_EQ(a.searchGeneration, second);
    ASSERT_TRUE(a.serverResults);
    ASSERT_EQ(a.rows.size(), 1u);
    EXPECT_EQ(a.rows[0].subject, "Lunch on Friday?");

    // Given up for good: the late result of the last search leaves the cached list alone.
    std::promise<void> release2;
    std::shared_future<void> released2 = release2.get_future().share();
    a.laneFor(id).post([released2](Session&) { released2.wait(); }, {});
    a.searchField.text = u"figures";
    a.serverSearch();
    a.clearSearch();
    drained = false;
    a.laneFor(id).post([&a, &drained](Session&) { postToUi(a.hwnd, [&drained] { drained = true; }); }, {});
    release2.set_value();
    ASSERT_TRUE(settle([&] { return drained.load(); }));
    EXPECT_FALSE(a.serverResults);
    EXPECT_FALSE(a.serverSearching);
    EXPECT_EQ(uids(), cached);
}

// Last in this file: it stops the mail server for a while.
TEST_F(MailViewDovecot, NewMailArrivesByItselfAndAnOutageShows) {
    App& a = open();
    // The watcher reaches push and the activity log says so.
    ASSERT_TRUE(settle([&] { return a.accounts[0].status == "idle"; })) << a.accounts[0].status;
    EXPECT_TRUE(logged(user.address, "ok", "connected (push)"));
    // Reading the mailboxes again (as unlinking, the server's picker and Settings do) keeps what their
    // watchers, which go on, said last: they say it again only when it changes.
    a.loadAccounts();
    EXPECT_EQ(a.accounts[0].status, "idle");
    EXPECT_EQ(a.accounts[0].counts["INBOX"].messages, 5);
    EXPECT_EQ(a.accounts[0].counts["INBOX"].unseen, 5);

    // Mail put into the inbox by another connection: in the list and the counts by itself, and logged.
    append("INBOX", mail("Frank <frank@example.org>", "Fresh from the press", "Just in."));
    ASSERT_TRUE(settle([&] { return a.rows.size() == 6; })) << a.rows.size();
    EXPECT_EQ(a.rows.front().subject, "Fresh from the press");
    EXPECT_TRUE(settle([&] { return a.accounts[0].counts["INBOX"].unseen == 6; }));
    EXPECT_EQ(a.accounts[0].counts["INBOX"].messages, 6);
    EXPECT_TRUE(logged(user.address, "ok", "1 new in INBOX"));
    a.invalidate();
    pumpUi(300);
    screenshot("mail_view_dovecot_new_mail.png");

    // The server goes: the mailbox shows down, its tooltip says why, and a check of an empty folder shows
    // the failure in the list.
    peers().stopDovecot();
    ASSERT_TRUE(settle([&] { return a.accounts[0].status == "down"; }));
    a.loadAccounts();
    EXPECT_FALSE(a.accounts[0].statusError.empty());
    EXPECT_TRUE(logged(user.address, "warn", "offline: " + a.accounts[0].statusError + " (retry in "));
    a.invalidate();
    pumpUi(300);
    std::vector<HotRect> header = hotsOf(kHotMailboxRow);
    ASSERT_EQ(header.size(), 1u);
    EXPECT_EQ(header[0].tooltip, u"Not connected: " + toWide(a.accounts[0].statusError));
    a.selectFolder(id, "Receipts", true);
    EXPECT_TRUE(settle([&] { return !a.syncError.empty(); }));
    a.selectFolder(id, "Receipts", true);  // clicked again: a manual check
    EXPECT_TRUE(a.syncing);
    EXPECT_TRUE(settle([&] { return !a.syncing && !a.syncError.empty(); }));
    EXPECT_TRUE(a.rows.empty());
    EXPECT_EQ(a.emptyListText(), toWide(a.syncError));
    a.invalidate();
    pumpUi(300);
    screenshot("mail_view_dovecot_down.png");

    // Back again: the watcher connects once woken (as by the check of the inbox).
    peers().startDovecot();
    a.selectFolder(id, "INBOX", true);
    a.selectFolder(id, "INBOX", true);
    EXPECT_TRUE(settle([&] { return a.accounts[0].status == "idle"; }));
}

}  // namespace
}  // namespace kivo
