// The mail actions on a real window (under Xvfb) against Dovecot, driven with the desktop's keys and
// checked through a second IMAP connection: delete to the trash and for good in it after confirming, move,
// spam to Junk and back, flags and read state, and a change the server refuses (its folder removed behind
// the window's back), which shows a warning and synchronises the folder again. The keys work on a US and
// on a German layout, where "/" is Shift+7.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "net/imap.h"
#include "platform/message_box.h"
#include "tests/app/dovecot_main_window.h"
#include "tests/peers/mail_peers.h"
#include "tests/ui/desktop.h"
#include "ui/wide_text.h"

namespace kivo {
namespace {

using test::xdo;

std::string mail(int n) {
    const std::string s = std::to_string(n);
    return "From: Sender " + s + " <s" + s +
           "@example.org>\r\nTo: Reader <reader@example.test>\r\nSubject: Note " + s +
           "\r\nDate: Tue, 12 Mar 2024 10:2" + s + ":30 +0100\r\nMessage-ID: <note" + s +
           "@example.org>\r\nMIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\nBody " + s + "\r\n";
}

class MailActionsDovecot : public test::DovecotMainWindow {
protected:
    MailActionsDovecot() : DovecotMainWindow(test::MailPeers::dovecotOnly()) {}

    void SetUp() override {
        ASSERT_TRUE(initUi()) << "needs an X server";
        DovecotMainWindow::SetUp();
        other().command({{"CREATE ", false}, imapString("Work")}, true);
        for (int n = 1; n <= 4; ++n) append("INBOX", mail(n));
        append("Work", mail(5));
        Account a = mailbox();
        a.label = "Dovecot";
        id = store->saveAccount(a);
        ASSERT_TRUE(openOnDesktop([&] { return app->rows.size() == 4; }));
        ASSERT_TRUE(settle([&] { return !app->findAccount(id)->roles["trash"].empty(); }));
        bringWindowToFront(app->hwnd);
        pumpUi(300);
    }
    void TearDown() override {
        setMessageBoxHandler({});
        DovecotMainWindow::TearDown();
    }

    uint64_t count(const std::string& folder) { return other().status(folder).messages; }
    // The uids of the folder that match a search key, seen from the second connection.
    std::vector<uint64_t> search(const std::string& folder, const std::string& key) {
        other().select(folder, true, true);
        return other().uidSearch({{key, false}}, false);
    }
};

TEST_F(MailActionsDovecot, DeleteGoesToTheTrashAndInTheTrashForGoodOnlyOnceConfirmed) {
    App& a = *app;
    ASSERT_EQ(xdo("key j"), 0);
    ASSERT_EQ(a.curUid, a.rows.front().uid);
    ASSERT_EQ(xdo("key Delete"), 0);
    // At once on the window, then on the server.
    EXPECT_EQ(a.rows.size(), 3u);
    EXPECT_EQ(a.toastText, u"Moved to Trash");
    drain();
    EXPECT_EQ(count("INBOX"), 3u);
    test::screenshot("mail_actions_after_delete.png");
    EXPECT_EQ(count(a.findAccount(id)->roles["trash"]), 1u);

    // "#" deletes too (Shift+3 on this layout).
    ASSERT_EQ(xdo("key j"), 0);
    ASSERT_EQ(xdo("type '#'"), 0);
    drain();
    EXPECT_EQ(count("INBOX"), 2u);

    const std::string trash = a.findAccount(id)->roles["trash"];
    a.selectFolder(id, trash, true);
    ASSERT_TRUE(settle([&] { return a.rows.size() == 2; }));
    int asked = 0;
    BoxAnswer answer = BoxAnswer::cancel;
    setMessageBoxHandler([&](const MessageBoxRequest& r) {
        ++asked;
        EXPECT_EQ(r.defaultAnswer, BoxAnswer::cancel);
        return answer;
    });
    ASSERT_EQ(xdo("key j"), 0);
    ASSERT_EQ(xdo("key Delete"), 0);
    EXPECT_EQ(asked, 1);
    drain();
    EXPECT_EQ(count(trash), 2u);
    answer = BoxAnswer::ok;
    ASSERT_EQ(xdo("key Delete"), 0);
    EXPECT_EQ(a.toastText, u"Deleted permanently");
    drain();
    EXPECT_EQ(count(trash), 1u);
}

TEST_F(MailActionsDovecot, MoveAndSpamToJunkAndBack) {
    App& a = *app;
    a.moveListCursor(1);
    const uint64_t first = a.curUid;
    a.doMove(id, "INBOX", {first}, "Work");
    EXPECT_EQ(a.toastText, u"Message moved to Work");
    drain();
    EXPECT_EQ(count("Work"), 2u);
    EXPECT_EQ(count("INBOX"), 3u);

    const std::string junk = a.findAccount(id)->roles["spam"];
    ASSERT_FALSE(junk.empty());
    ASSERT_EQ(xdo("key j"), 0);
    ASSERT_EQ(xdo("key shift+1"), 0);
    // The key reaches the window after xdotool has ended: wait for it to be handled.
    EXPECT_TRUE(settle([&] { return a.rows.size() == 2; }));
    drain();
    EXPECT_EQ(count(junk), 1u);
    a.selectFolder(id, junk, true);
    ASSERT_TRUE(settle([&] { return a.rows.size() == 1; }));
    ASSERT_EQ(xdo("key j"), 0);
    ASSERT_EQ(xdo("key shift+1"), 0);
    EXPECT_TRUE(settle([&] { return a.toastText == u"Message moved to Inbox"; })) << toUtf8(a.toastText);
    drain();
    EXPECT_EQ(count(junk), 0u);
    EXPECT_EQ(count("INBOX"), 3u);
}

TEST_F(MailActionsDovecot, FlagsAndReadStateShowOnTheServer) {
    App& a = *app;
    ASSERT_EQ(xdo("key j"), 0);
    const uint64_t uid = a.curUid;
    ASSERT_EQ(xdo("key s"), 0);
    drain();
    EXPECT_EQ(search("INBOX", "FLAGGED"), std::vector<uint64_t>{uid});
    test::screenshot("mail_actions_after_flag.png");
    ASSERT_EQ(xdo("key s"), 0);
    ASSERT_EQ(xdo("key i"), 0);
    drain();
    EXPECT_TRUE(search("INBOX", "FLAGGED").empty());
    EXPECT_EQ(search("INBOX", "SEEN"), std::vector<uint64_t>{uid});
    ASSERT_EQ(xdo("key u"), 0);
    drain();
    EXPECT_TRUE(search("INBOX", "SEEN").empty());
    // Ticked rows change together.
    ASSERT_EQ(xdo("key ctrl+shift+a"), 0);
    ASSERT_EQ(xdo("key i"), 0);
    drain();
    EXPECT_EQ(search("INBOX", "SEEN").size(), 4u);
}

// The unread count a read marking leaves is not undone by counts from before it: neither by the counts
// read again after a later action, nor by a synchronisation that asked the server just before the change
// reached it.
TEST_F(MailActionsDovecot, AnUnreadCountAfterMarkingReadIsNotUndoneByAnOlderOne) {
    App& a = *app;
    for (int n = 6; n <= 8; ++n) append("Work", mail(n));
    a.selectFolder(id, "Work", true);
    ASSERT_TRUE(settle([&] { return a.rows.size() == 4; }));
    auto unread = [&] { return a.findAccount(id)->counts["Work"].unseen; };
    auto unreadUids = [&] {
        std::vector<uint64_t> uids;
        for (const MsgHead& row : a.rows)
            if (!row.seen) uids.push_back(row.uid);
        return uids;
    };
    ASSERT_EQ(unread(), 4);
    std::vector<uint64_t> uids = unreadUids();
    a.doFlag(id, "Work", {uids[0], uids[1]}, "\\Seen", true);
    EXPECT_EQ(unread(), 2);
    drain();
    // Deleting a read message reads the counts again.
    a.doDelete(id, "Work", {uids[0]});
    drain();
    pumpUi(200);
    EXPECT_EQ(unread(), 2);

    // A synchronisation queued ahead of the change asks the server before the change is there.
    std::atomic<bool> release{false};
    a.laneFor(id).post(
        [&](Session&) {
            for (int waited = 0; !release && waited < 30000; waited += 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        },
        {});
    a.syncCurrent(false);
    a.doFlag(id, "Work", {unreadUids().front()}, "\\Seen", true);
    EXPECT_EQ(unread(), 1);
    release = true;
    drain();
    pumpUi(300);
    EXPECT_EQ(other().status("Work").unseen, 1u);
    EXPECT_EQ(unread(), 1);
}

// A synchronisation that read the folder before a move reached the server (the watcher's own connection
// runs at any time) stores the moved message again: it stays off the list while the move is under way,
// and out of the store once the move is done.
TEST_F(MailActionsDovecot, AMovedRowIsNotBroughtBackByASynchronisationFromBeforeTheMove) {
    App& a = *app;
    std::atomic<bool> release{false};
    a.laneFor(id).post(
        [&](Session&) {
            for (int waited = 0; !release && waited < 30000; waited += 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        },
        {});
    a.moveListCursor(1);
    const MsgHead moved = a.rows.front();
    ASSERT_EQ(moved.uid, a.curUid);
    a.doMove(id, "INBOX", {moved.uid}, "Work");
    ASSERT_EQ(a.rows.size(), 3u);
    auto storedUids = [&] {
        std::vector<uint64_t> uids;
        for (const MsgHead& h : a.db.heads(id, "INBOX", 100, 0)) uids.push_back(h.uid);
        return uids;
    };
    const std::vector<uint64_t> before = storedUids();
    ASSERT_EQ(std::count(before.begin(), before.end(), moved.uid), 0);
    // What such a synchronisation does: the server's rows from before the move stored, the list read again.
    a.db.saveHeads(id, "INBOX", {moved});
    a.reloadList();
    EXPECT_EQ(a.rows.size(), 3u);
    EXPECT_TRUE(
        std::none_of(a.rows.begin(), a.rows.end(), [&](const MsgHead& h) { return h.uid == moved.uid; }));
    release = true;
    drain();
    pumpUi(200);
    const std::vector<uint64_t> stored = storedUids();
    EXPECT_EQ(std::count(stored.begin(), stored.end(), moved.uid), 0);
    EXPECT_EQ(a.rows.size(), 3u);
    // The watcher's synchronisation on its own connection read the folder before the move and stores
    // its rows only after the move is done: the row does not come back.
    a.db.saveHeads(id, "INBOX", {moved});
    a.reloadList();
    EXPECT_EQ(a.rows.size(), 3u);
    EXPECT_EQ(count("INBOX"), 3u);
    EXPECT_EQ(count("Work"), 2u);
}

TEST_F(MailActionsDovecot, AChangeTheServerRefusesWarnsAndSynchronisesAgain) {
    App& a = *app;
    a.selectFolder(id, "Work", true);
    ASSERT_TRUE(settle([&] { return a.rows.size() == 1; }));
    other().command({{"DELETE ", false}, imapString("Work")}, true);
    ASSERT_EQ(xdo("key j"), 0);
    ASSERT_EQ(xdo("key s"), 0);
    ASSERT_TRUE(settle([&] { return a.toastWarning && !a.toastText.empty(); })) << toUtf8(a.toastText);
    // The synchronisation the refusal started fails too: the folder is gone.
    EXPECT_TRUE(settle([&] { return !a.syncError.empty(); }));
}

TEST_F(MailActionsDovecot, TheSearchKeyIsNotTypedOnAGermanLayoutEither) {
    App& a = *app;
    for (const char* layout : {"us", "de"}) {
        SCOPED_TRACE(layout);
        ASSERT_EQ(test::runWhilePumping(std::string("setxkbmap ") + layout), 0);
        pumpUi(300);
        ASSERT_EQ(xdo("type /"), 0);
        EXPECT_EQ(a.focusedField, &a.searchField);
        EXPECT_EQ(a.searchField.text, u"");
        // J types into the box now, and Esc leaves it.
        ASSERT_EQ(xdo("type j"), 0);
        EXPECT_EQ(a.searchField.text, u"j");
        ASSERT_EQ(xdo("key Escape"), 0);
        a.focusField(nullptr);
        pumpUi(100);
        // "?" (Shift+/ here, Shift+ß there) opens the shortcuts sheet, Esc closes it.
        ASSERT_EQ(xdo("type '?'"), 0);
        EXPECT_EQ(a.sheet, kSheetShortcuts);
        ASSERT_EQ(xdo("key Escape"), 0);
        EXPECT_EQ(a.sheet, kSheetNone);
    }
    test::runWhilePumping("setxkbmap us");
}

}  // namespace
}  // namespace kivo
