// The message window fetching from Dovecot through a mailbox's real lanes: an unread message becomes
// \Seen on the server (checked over a second connection), an expunged one says so, and a 25 MiB message
// arrives while the window keeps running.

#include <gtest/gtest.h>

#include <chrono>

#include "net/imap.h"
#include "platform/ui_thread.h"
#include "store/store.h"
#include "tests/app/msg_window_fixture.h"
#include "tests/peers/mail_filler.h"
#include "tests/peers/mail_peers.h"
#include "tests/peers/mailbox_of.h"

namespace kivo {
namespace {

using test::MailPeers;
using test::MailUser;
using test::seenOnServer;

// The static runs setenv once, on the first call, and later calls only look at its stored result.
// DovecotWindow calls this from its first member initializer, so the variable names the peers'
// certificate authority before the lanes or the second connection start TLS.
MailPeers& peers() {
    MailPeers& shared = MailPeers::shared();
    static const bool trusted = setenv("SSL_CERT_FILE", shared.caFile().c_str(), 1) == 0;
    EXPECT_TRUE(trusted);
    return shared;
}

// Holds one test's user, store, lanes and window, with `other` as a separate login to the same
// mailbox, so that what the server holds is read without going through the lanes under test.
struct DovecotWindow {
    MailUser user = peers().addUser();
    test::ClosingOwner owner;
    test::RecordingHost host;
    Account account;
    std::unique_ptr<Imap> other;
    std::unique_ptr<MsgWindow> w;

    DovecotWindow() {
        EXPECT_TRUE(Canvas::loadBuiltinFonts());
        account = test::imapMailboxOf(user, peers().imaps(), kSecuritySsl);
        Store& db = *owner.store();
        account.id = db.saveAccount(account);
        // Read back so that the lanes get the account as the store returns it, under its new id.
        account = *db.account(account.id);
        host.lanes = std::make_unique<AccountLanes>(db, account);
        other = std::make_unique<Imap>(peers().imaps().host, peers().imaps().port, kSecuritySsl, 10, false);
        other->login(user.name, user.password);
    }
    // The window goes first because it was built on `host` and `owner` by reference; the lanes
    // follow while the store they were made with still exists.
    ~DovecotWindow() {
        w.reset();
        host.lanes.reset();
    }
    // `seen` is only what the window is told, whatever the server holds. The load is still running
    // on return, so a test calls settle() next. A failed ASSERT here leaves only this function,
    // not the test.
    void open(uint64_t uid, bool seen) {
        MsgHead head;
        head.uid = uid;
        head.seen = seen;
        w = std::make_unique<MsgWindow>(owner, host, account.id, "INBOX", uid, head, nullptr);
        ASSERT_NE(createHeadlessWindow(w.get(), 940, 860, 96), 0u);
        w->canvas.useImage(940, 860, 96);
        w->load();
        w->paint();
    }
    // Runs the window's loop until the fetch has come back; false after 60 s.
    bool settle() {
        pumpUi(60000, [&] { return !w->readerState.loading; });
        w->paint();
        return !w->readerState.loading;
    }
};

TEST(MsgWindowDovecot, OpeningAnUnreadMessageMarksItReadOnTheServer) {
    DovecotWindow d;
    uint64_t uid =
        d.other->append("INBOX", "From: Ann <ann@example.org>\r\nSubject: Unread news\r\n\r\nBody\r\n", {});
    ASSERT_FALSE(seenOnServer(*d.other, "INBOX", uid));
    d.open(uid, false);
    EXPECT_TRUE(d.w->readerState.loading);
    ASSERT_TRUE(d.settle());
    ASSERT_TRUE(d.w->readerState.message);
    EXPECT_EQ(d.w->readerState.message->subject, "Unread news");
    // Exactly one report, made because the head said unread.
    EXPECT_EQ(d.host.calls, std::vector<std::string>{"seen INBOX " + std::to_string(uid)});
    EXPECT_TRUE(seenOnServer(*d.other, "INBOX", uid));
    // A read message is not marked again.
    uint64_t second = d.other->append("INBOX", "Subject: Old news\r\n\r\nBody\r\n", {});
    d.host.calls.clear();
    // The message was appended without flags but its head claims it was read, so \Seen on the
    // server afterwards could only come from the fetch itself.
    d.open(second, true);
    ASSERT_TRUE(d.settle());
    EXPECT_TRUE(d.host.calls.empty());
    EXPECT_FALSE(seenOnServer(*d.other, "INBOX", second));
}

TEST(MsgWindowDovecot, AnExpungedMessageSaysItIsGone) {
    DovecotWindow d;
    uint64_t uid = d.other->append("INBOX", "Subject: going\r\n\r\nsoon gone\r\n", {});
    // IMAP deletes by uid within the selected folder, so INBOX is selected first. The window is
    // then opened on a uid that no longer exists.
    d.other->select("INBOX", false, true);
    d.other->deleteUids({uid});
    d.open(uid, false);
    ASSERT_TRUE(d.settle());
    EXPECT_EQ(d.w->readerState.error, "Message not found (it may have been moved or deleted)");
    EXPECT_FALSE(d.w->readerState.message);
}

TEST(MsgWindowDovecot, ALargeMessageArrivesWhileTheWindowKeepsRunning) {
    DovecotWindow d;
    std::string attachment;
    attachment.reserve(25u << 20);
    // 76 characters are 19 whole base64 groups, so each line decodes by itself. With CRLF a line
    // is 78 bytes, and 336,083 of them make 26,214,474 bytes, just over 25 MiB. The last CRLF also
    // puts the closing boundary on a line of its own.
    std::string line(76, 'A');
    line += "\r\n";
    while (attachment.size() < (25u << 20)) attachment += line;
    std::string raw =
        "From: Big <big@example.org>\r\nSubject: Large\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
        "See attached.\r\n--b\r\nContent-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n"
        "Content-Disposition: attachment; filename=big.pdf\r\n\r\n" +
        attachment + "--b--\r\n";
    uint64_t uid = d.other->append("INBOX", raw, {});
    d.open(uid, true);
    // The window's own work goes on meanwhile: posted closures run and the longest gap between two of
    // them stays short.
    int ticks = 0;
    auto last = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration longest{};
    std::function<void()> tick;
    // Each run posts the next one while the fetch is loading, so the chain ends by itself once the
    // message is there.
    tick = [&] {
        auto now = std::chrono::steady_clock::now();
        longest = std::max(longest, now - last);
        last = now;
        ++ticks;
        if (d.w->readerState.loading) postToUi(d.w->hwnd, tick);
    };
    postToUi(d.w->hwnd, tick);
    ASSERT_TRUE(d.settle());
    ASSERT_TRUE(d.w->readerState.message);
    ASSERT_EQ(d.w->readerState.message->attachments.size(), 1u);
    // Were the fetch to block the window's thread, few ticks would run and one gap would span the
    // whole wait.
    EXPECT_GT(ticks, 10);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count(), 1000);
}

}  // namespace
}  // namespace kivo
