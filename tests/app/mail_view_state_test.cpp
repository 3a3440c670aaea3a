// The main window's mailboxes and the folder on show, without a server: the sidebar records and their
// lanes, the folder's names and colours, choosing a folder, the search box's filter over the cached rows,
// and what happens when a mailbox has gone.

#include <gtest/gtest.h>

#include "app/list_filter.h"
#include "platform/keys.h"
#include "platform/ui_thread.h"
#include "sync/account_lanes.h"
#include "tests/app/mail_view_fixture.h"
#include "tests/servers/scripted_peer.h"
#include "ui/wide_text.h"

namespace kivo {
namespace {

using test::folder;
using test::numberedRows;

class MailViewState : public test::MailViewTest {};

TEST_F(MailViewState, MailboxesLoadWithTheirLanesAndKeepThemAcrossRebuilds) {
    std::vector<int64_t> ids;
    for (int i = 1; i <= 12; ++i) {
        ids.push_back(addMailbox("Box " + std::to_string(i), "box" + std::to_string(i) + "@example.test"));
        addFolders(ids.back(), {folder("INBOX")});
    }
    ASSERT_EQ(ids[2], 3);
    ASSERT_EQ(ids[11], 12);
    store().setSetting("ui_collapsed", "3,12");
    Account off = *store().account(5);
    off.active = false;
    store().saveAccount(off);

    App& a = unlocked();
    ASSERT_EQ(a.accounts.size(), 11u);
    EXPECT_EQ(a.findAccount(5), nullptr);
    EXPECT_EQ(a.lanes.count(5), 0u);
    // The wrapped list holds 12 between commas, but not 2 or 1.
    EXPECT_TRUE(a.findAccount(12)->collapsed);
    EXPECT_TRUE(a.findAccount(3)->collapsed);
    EXPECT_FALSE(a.findAccount(2)->collapsed);
    EXPECT_FALSE(a.findAccount(1)->collapsed);
    EXPECT_EQ(a.findAccount(1)->status, "down");
    // Each shown mailbox has its watcher, the switched-off one none.
    EXPECT_EQ(a.watchers.size(), 11u);
    EXPECT_EQ(a.watchers.count(5), 0u);

    // A rebuild keeps the lanes and the open "More folders" groups.
    AccountLanes* lane1 = a.lanes.at(1).get();
    a.findAccount(1)->moreFolders = true;
    a.loadAccounts();
    EXPECT_EQ(a.lanes.at(1).get(), lane1);
    EXPECT_TRUE(a.findAccount(1)->moreFolders);
    EXPECT_FALSE(a.findAccount(2)->moreFolders);

    // Switched off: gone from the sidebar with its lane.
    Account two = *store().account(2);
    two.active = false;
    store().saveAccount(two);
    a.loadAccounts();
    EXPECT_EQ(a.findAccount(2), nullptr);
    EXPECT_EQ(a.lanes.count(2), 0u);
    // Its watcher ends on a thread of its own.
    EXPECT_EQ(a.watchers.count(2), 0u);
    EXPECT_EQ(a.watchers.size(), 10u);
    // A mailbox that is stored but not shown still gets a lane on demand; one that is gone does not.
    EXPECT_NO_THROW(a.laneFor(2));
    EXPECT_EQ(a.lanes.count(2), 1u);
    try {
        a.laneFor(999);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Mailbox not found");
    }

    // The collapsed mailboxes are stored with the layout, in sidebar order, with the open "More folders"
    // lists; not while locked.
    a.findAccount(1)->collapsed = true;
    a.saveLayout();
    EXPECT_EQ(store().getSetting("ui_collapsed", ""), "1,more:1,3,12");
    a.lock();
    EXPECT_TRUE(a.accounts.empty());
    EXPECT_TRUE(a.lanes.empty());
    EXPECT_TRUE(a.watchers.empty());
    a.retired.joinAll();
    EXPECT_EQ(a.retired.running(), 0u);
    a.saveLayout();
    EXPECT_EQ(store().getSetting("ui_collapsed", ""), "1,more:1,3,12");
}

// The "More folders" lists a user opened or closed are as they were after a restart.
TEST_F(MailViewState, TheMoreFoldersListsStayAsTheyWereAcrossARestart) {
    std::vector<int64_t> ids;
    for (int i = 1; i <= 3; ++i) {
        ids.push_back(addMailbox("Box " + std::to_string(i), "box" + std::to_string(i) + "@example.test"));
        addFolders(ids.back(), {folder("INBOX"), folder("Projects"), folder("Lists")});
    }
    App& a = unlocked();
    a.paint();
    for (const HotRect& h : hotsOf(kHotMoreFolders))
        if (h.id == ids[1] || h.id == ids[2]) a.click(h);
    EXPECT_TRUE(a.findAccount(ids[1])->moreFolders);
    EXPECT_EQ(store().getSetting("ui_collapsed", ""), "more:2,more:3");
    a.paint();
    for (const HotRect& h : hotsOf(kHotMoreFolders))
        if (h.id == ids[2]) a.click(h);
    EXPECT_EQ(store().getSetting("ui_collapsed", ""), "more:2");

    App& again = unlocked();
    EXPECT_FALSE(again.findAccount(ids[0])->moreFolders);
    EXPECT_TRUE(again.findAccount(ids[1])->moreFolders);
    EXPECT_FALSE(again.findAccount(ids[2])->moreFolders);
    EXPECT_FALSE(again.findAccount(ids[1])->collapsed);  // "more:2" is no collapsed mailbox 2
}

TEST_F(MailViewState, FolderRolesLabelsAndColours) {
    const int64_t id = addMailbox("Work", "me@example.test", "local", "#12ab34");
    const int64_t plain = addMailbox("Home", "home@example.test", "local", "12ab34");
    addFolders(id, {folder("INBOX"), folder("Work/Projects"), folder("Archive", "/", {"\\Archive"}),
                    folder("Junk", "/", {"\\Junk"}), folder("Lists.News", "")});
    addFolders(plain, {folder("INBOX")});
    App& a = unlocked();
    EXPECT_EQ(a.folderRole(id, "INBOX"), "inbox");
    EXPECT_EQ(a.folderRole(id, "Junk"), "spam");
    EXPECT_EQ(a.folderRole(id, "Work/Projects"), "");
    EXPECT_EQ(a.folderRole(999, "INBOX"), "");
    EXPECT_EQ(a.folderLabel(id, "INBOX"), u"Inbox");
    EXPECT_EQ(a.folderLabel(id, "Work/Projects"), u"Projects");
    EXPECT_EQ(a.folderLabel(id, "Lists.News"), u"Lists.News");  // no delimiter
    EXPECT_EQ(a.folderLabel(id, "Gone"), u"Gone");
    EXPECT_EQ(a.folderLabel(999, "Work/Projects"), u"Work/Projects");
    auto rgb = [](Color c) { return test::rgbOf(c); };
    EXPECT_EQ(rgb(a.accountColor(id)), 0x12ab34u);
    EXPECT_EQ(rgb(a.accountColor(plain)), 0xff3b2bu);  // without its "#"
    EXPECT_EQ(rgb(a.accountColor(999)), rgb(a.theme()[Role::accent]));
}

TEST_F(MailViewState, TheLastFolderComesBackAfterUnlocking) {
    const int64_t first = addMailbox("First", "first@example.test");
    const int64_t second = addMailbox("Second", "second@example.test");
    addFolders(first, {folder("INBOX")});
    addFolders(second, {folder("INBOX"), folder("a|b")});
    struct {
        std::string stored;
        int64_t account;
        std::string folder;
    } cases[] = {
        {std::to_string(second) + "|a|b", second, "a|b"},  // a folder name may hold "|"
        {std::to_string(second) + "|INBOX", second, "INBOX"},
        {"999|INBOX", first, "INBOX"},  // a mailbox that has gone
        {"0|INBOX", first, "INBOX"},
        {"+2|INBOX", first, "INBOX"},
        {"", first, "INBOX"},
        {"junk", first, "INBOX"},
    };
    for (const auto& c : cases) {
        store().setSetting("ui_cur", c.stored);
        App& a = unlocked();
        EXPECT_EQ(a.curAccount, c.account) << c.stored;
        EXPECT_EQ(a.curFolder, c.folder) << c.stored;
    }
}

TEST_F(MailViewState, ChoosingAFolderStartsAfreshAndRemembersIt) {
    const int64_t id = addMailbox("Work", "me@example.test");
    addFolders(id, {folder("INBOX"), folder("Sent", "/", {"\\Sent"})});
    addRows(id, "INBOX", numberedRows(5000), 5000);
    addRows(id, "Sent", numberedRows(3), 3);
    App& a = unlocked();
    // The 200 highest uids, the stored total.
    ASSERT_EQ(a.rows.size(), 200u);
    EXPECT_EQ(a.rows.front().uid, 5000u);
    EXPECT_EQ(a.rows.back().uid, 4801u);
    EXPECT_EQ(a.folderTotal, 5000);
    a.listWidth = 420;
    a.curUid = 4999;
    a.tickedUids = {4999, 4998};
    a.listScroll = 300;
    a.searchField.text = u"abc";
    a.listFilter = u"abc";
    a.serverResults = true;
    a.selectFolder(id, "Sent", true);
    EXPECT_EQ(a.curFolder, "Sent");
    EXPECT_EQ(store().getSetting("ui_cur", ""), std::to_string(id) + "|Sent");
    EXPECT_EQ(a.curUid, 0u);
    EXPECT_TRUE(a.tickedUids.empty());
    EXPECT_EQ(a.listScroll, 0);
    EXPECT_TRUE(a.searchField.text.empty());
    EXPECT_TRUE(a.listFilter.empty());
    EXPECT_FALSE(a.serverResults);
    EXPECT_EQ(a.rows.size(), 3u);
    EXPECT_EQ(a.listWidths[folderKey(id, "INBOX")], 420);
    // The list width comes back with the folder.
    a.listWidth = 350;
    a.selectFolder(id, "INBOX", true);
    EXPECT_EQ(a.listWidth, 420);
    EXPECT_EQ(a.listWidths[folderKey(id, "Sent")], 350);
    // Chosen again: a check for mail, the search box emptied, the same rows meanwhile.
    a.searchField.text = u"x";
    a.listFilter = u"x";
    a.rows.resize(1);
    a.selectFolder(id, "INBOX", true);
    EXPECT_TRUE(a.syncing);
    EXPECT_TRUE(a.listFilter.empty());
    EXPECT_EQ(a.rows.size(), 1u);
}

TEST_F(MailViewState, TypingFiltersTheCachedRows) {
    const int64_t id = addMailbox("Work", "me@example.test");
    addFolders(id, {folder("INBOX")});
    auto row = [](uint64_t uid, std::string subject, Address from, Address to) {
        MsgHead h;
        h.uid = uid;
        h.subject = std::move(subject);
        h.from = {std::move(from)};
        h.to = {std::move(to)};
        return h;
    };
    addRows(id, "INBOX",
            {
                row(1, "Invoice 42", {"ALICE Smith", "alice@Example.org"}, {"Reader", "reader@example.test"}),
                row(2, "Caf\u00e9 tonight", {"", "bob@cafe.test"}, {"Bob", "bob@example.test"}),
                row(3, "CAF\u00c9 MENU", {"Carol", "carol@menu.test"}, {"", "x@y.test"}),
                row(4, "NoSpaces", {"", "dave@d.test"}, {"", "e@e.test"}),
            });
    struct {
        std::u16string query;
        std::vector<uint64_t> uids;
    } cases[] = {
        {u"alice", {1}},                             // a name in capitals
        {u"example.ORG", {1}},                       // an address
        {u"smith", {1}},       {u"caf\u00e9", {2}},  // the accented letter's own bytes only
        {u"CAF\u00c9", {3}},   {u"caf", {3, 2}},     // ASCII either case
        {u"bob", {2}},                               // a recipient's name
        {u" ", {3, 2, 1}},                           // a space anywhere
        {u" invoice", {}},                           // not trimmed
        {u"menu.test", {3}},   {u"zzz", {}},
    };
    App& a = unlocked();
    for (const auto& c : cases) {
        a.tickedUids = {1, 2, 3, 4};
        a.focusField(&a.searchField);
        a.searchField.text.clear();
        a.searchField.caret = a.searchField.anchor = 0;
        type(c.query);
        std::vector<uint64_t> got;
        for (const MsgHead& h : a.rows) got.push_back(h.uid);
        EXPECT_EQ(got, c.uids) << toUtf8(c.query);
        EXPECT_EQ(a.listFilter, c.query);
        // Ticks of rows the filter hides go.
        EXPECT_EQ(a.tickedUids, std::set<uint64_t>(c.uids.begin(), c.uids.end())) << toUtf8(c.query);
    }
    // Esc goes back to every row.
    key(kKeyEscape);
    EXPECT_EQ(a.rows.size(), 4u);
    EXPECT_TRUE(a.listFilter.empty());
    EXPECT_EQ(a.focusedField, nullptr);
}

TEST_F(MailViewState, TheFilterStaysLinearOnHostileRows) {
    // A subject of a million "a" and a query of "a"s that never quite matches.
    MsgHead h;
    h.subject.assign(1 << 20, 'a');
    const std::string query = std::string(4096, 'a') + "b";
    ListFilter filter(query);
    EXPECT_FALSE(filter.matches(h));
    h.subject += "b";
    EXPECT_TRUE(filter.matches(h));
}

TEST_F(MailViewState, ALargeMailboxStaysResponsiveWhileItsServerSaysNothing) {
    // The shown mailbox's server takes the connection and never answers; 6 mailboxes of 40 folders, 10,000
    // rows in the shown inbox.
    auto silent = std::make_unique<test::ScriptedPeer>(std::vector<test::PeerStep>{test::peer::pause(20000)});
    for (int m = 0; m < 6; ++m) {
        const int64_t id =
            addMailbox("Box " + std::to_string(m), "box" + std::to_string(m) + "@example.test");
        if (m == 0) {
            Account a = *store().account(id);
            a.imapPort = silent->port();
            store().saveAccount(a);
        }
        std::vector<Folder> folders = {folder("INBOX"), folder("Sent", "/", {"\\Sent"})};
        for (int f = 0; folders.size() < 40; ++f)
            folders.push_back(folder("Projects/Client " + std::to_string(f)));
        addFolders(id, folders);
        if (m == 0) addRows(id, "INBOX", numberedRows(10000), 10000, 3333);
    }
    App& a = unlocked(1440, 900);
    ASSERT_EQ(a.accounts.size(), 6u);
    ASSERT_EQ(a.rows.size(), 200u);
    // The synchronisation the window started has reached the silent server and waits for its greeting.
    ASSERT_TRUE(silent->waitAccepted(10000));
    // Meanwhile typing narrows the list and scrolling moves it, each at once.
    a.focusField(&a.searchField);
    for (char16_t c : std::u16string(u"Sender 99")) {
        type(std::u16string(1, c));
        paint();
    }
    EXPECT_EQ(a.listFilter, u"Sender 99");
    ASSERT_FALSE(a.rows.empty());
    for (const MsgHead& h : a.rows) EXPECT_NE(h.from[0].name.find("Sender 99"), std::string::npos);
    key(kKeyEscape);
    for (int step = 0; step < 60; ++step) {
        a.listScroll += 70;
        paint();
    }
    EXPECT_GT(a.listScroll, 0);
    EXPECT_TRUE(a.syncError.empty());
    EXPECT_FALSE(silent->waitDone(0));  // the server is still silent: nothing above waited for it
    // The connection goes; the synchronisation fails, keeps the rows and raises no toast (the failure
    // shows only when the list is empty).
    silent.reset();
    pumpUi(35000, [&] { return !a.syncError.empty(); });
    EXPECT_FALSE(a.syncError.empty());
    EXPECT_EQ(a.rows.size(), 200u);
    EXPECT_TRUE(a.toastText.empty());
}

TEST_F(MailViewState, WatcherReportsGoToTheLogTheSidebarAndTheList) {
    const int64_t work = addMailbox("Work", "me@example.test");
    addFolders(work, {folder("INBOX"), folder("Archive")});
    addRows(work, "INBOX", numberedRows(3), 3, 1);
    const int64_t cloud = addMailbox("Cloud", "cloud@example.test", "server");
    addFolders(cloud, {folder("INBOX")});
    App& a = unlocked();
    // The reports below stand for the watchers': these mailboxes' would only fail (a closed port, a PC not
    // linked to a Kivo server).
    a.stopWatchers();
    settle();
    a.serverUnlinked = false;
    ASSERT_EQ(a.curFolder, "INBOX");

    auto event = [](int64_t account, int kind, std::string text = "", int count = 0) {
        WatchEvent e;
        e.account = account;
        e.kind = kind;
        e.text = std::move(text);
        e.count = count;
        return e;
    };
    WatchEvent newMail = event(work, WatchEvent::newMail, "push");
    newMail.heads = numberedRows(2, 4);
    struct {
        WatchEvent event;
        std::string level, text;
    } logged[] = {
        {event(work, WatchEvent::connected), "ok", "connected (push)"},
        {event(cloud, WatchEvent::connected), "ok", "connected to the server (push)"},
        {event(work, WatchEvent::failed, "Can't connect to 127.0.0.1:1", 40), "warn",
         "offline: Can't connect to 127.0.0.1:1 (retry in 40 s)"},
        {event(work, WatchEvent::failed, "Signed out", 0), "warn", "offline: Signed out"},
        {newMail, "ok", "2 new in INBOX"},
        {event(work, WatchEvent::rulesSorted, "2 -> Archive", 2), "info", "rules sorted 2 message(s)"},
        {event(work, WatchEvent::warning, "A rule failed"), "warn", "A rule failed"},
        {event(cloud, WatchEvent::unlinked, "Unknown device"), "error", "unlinked: Unknown device"},
    };
    for (const auto& c : logged) {
        a.onWatchEvent(c.event);
        const std::vector<LogEvent> log = recentEvents();
        // A toast writes its own row after the report's.
        const bool toasted = c.event.kind == WatchEvent::rulesSorted || c.event.kind == WatchEvent::warning ||
                             c.event.kind == WatchEvent::unlinked;
        ASSERT_GE(log.size(), 2u);
        const LogEvent& row = log[log.size() - (toasted ? 2 : 1)];
        EXPECT_EQ(row.msg, c.text);
        EXPECT_EQ(row.level, c.level) << c.text;
        EXPECT_EQ(row.src, c.event.account == work ? "me@example.test" : "cloud@example.test") << c.text;
    }

    // Status and failure text as the sidebar shows them.
    a.onWatchEvent(event(work, WatchEvent::failed, "Can't connect to 127.0.0.1:1", 40));
    EXPECT_EQ(a.findAccount(work)->status, "down");
    EXPECT_EQ(a.findAccount(work)->statusError, "Can't connect to 127.0.0.1:1");
    a.onWatchEvent(event(work, WatchEvent::connected));
    EXPECT_EQ(a.findAccount(work)->status, "idle");
    EXPECT_TRUE(a.findAccount(work)->statusError.empty());

    // New mail in the inbox: the counts always; the list only while the inbox is shown.
    addRows(work, "INBOX", numberedRows(5), 5, 3);
    a.selectFolder(work, "Archive", true);
    a.onWatchEvent(newMail);
    EXPECT_EQ(a.findAccount(work)->counts["INBOX"].unseen, 3);
    EXPECT_TRUE(a.rows.empty());
    a.selectFolder(work, "INBOX", true);
    ASSERT_EQ(a.rows.size(), 5u);
    addRows(work, "INBOX", numberedRows(6), 6, 4);
    a.onWatchEvent(newMail);
    EXPECT_EQ(a.rows.size(), 6u);
    EXPECT_EQ(a.findAccount(work)->counts["INBOX"].messages, 6);
    // A changed folder reloads its counts, and its rows when shown, and writes no log row.
    addRows(work, "INBOX", numberedRows(7), 7, 4);
    WatchEvent changed = event(work, WatchEvent::folderChanged);
    changed.folder = "INBOX";
    const double lastRow = recentEvents().back().ts;
    a.onWatchEvent(changed);
    EXPECT_EQ(a.rows.size(), 7u);
    EXPECT_EQ(recentEvents().back().ts, lastRow);

    // Toasts: sorted mail, a warning, and the unlinked PC once.
    a.onWatchEvent(event(work, WatchEvent::rulesSorted, "1 -> News", 1));
    EXPECT_EQ(a.toastText, u"Rules sorted 1 new message");
    EXPECT_FALSE(a.toastWarning);
    a.onWatchEvent(event(work, WatchEvent::warning, "A rule failed"));
    EXPECT_EQ(a.toastText, u"A rule failed");
    EXPECT_TRUE(a.toastWarning);
    a.serverUnlinked = false;
    a.onWatchEvent(event(cloud, WatchEvent::unlinked, "Unknown device"));
    EXPECT_EQ(a.toastText,
              u"This PC was unlinked from the Kivo server \u2014 Settings \u2192 Kivo server to link again");
    EXPECT_TRUE(a.serverUnlinked);
    EXPECT_EQ(a.findAccount(cloud)->status, "down");
    EXPECT_EQ(a.findAccount(cloud)->statusError, "Unknown device");
    a.toastText.clear();
    a.onWatchEvent(event(cloud, WatchEvent::unlinked, "Unknown device"));
    EXPECT_TRUE(a.toastText.empty());

    // A report about a mailbox that has gone changes nothing.
    const double before = recentEvents().back().ts;
    a.onWatchEvent(event(9999, WatchEvent::failed, "gone", 10));
    a.onWatchEvent(event(9999, WatchEvent::warning, "gone"));
    EXPECT_EQ(recentEvents().back().ts, before);
    EXPECT_TRUE(a.toastText.empty());
}

TEST_F(MailViewState, AnActionOnAMailboxThatHasGoneGivesAWarning) {
    const int64_t id = addMailbox("Work", "me@example.test");
    addFolders(id, {folder("INBOX")});
    App& a = unlocked();
    store().deleteAccount(id);
    a.loadAccounts();
    // As a click would: the error ends as a warning toast, not as the end of the program.
    postToUi(a.hwnd, [&a, id] { a.selectFolder(id, "INBOX", true); });
    settle();
    EXPECT_EQ(a.toastText, u"Mailbox not found");
    EXPECT_TRUE(a.toastWarning);
    EXPECT_FALSE(a.syncing);
}

TEST_F(MailViewState, ShowingOneSendersMailSaysWhenThereIsNone) {
    const int64_t id = addMailbox("Work", "me@example.test");
    addFolders(id, {folder("INBOX")});
    addRows(id, "INBOX", numberedRows(3));
    App& a = unlocked();
    a.showFrom("s2@example.org");
    EXPECT_EQ(a.rows.size(), 1u);
    EXPECT_EQ(a.searchField.text, u"s2@example.org");
    EXPECT_TRUE(a.toastText.empty());
    a.showFrom("nobody@example.org");
    EXPECT_TRUE(a.rows.empty());
    EXPECT_EQ(a.toastText, u"No messages from nobody@example.org in Inbox (cached)");
}

}  // namespace
}  // namespace kivo
