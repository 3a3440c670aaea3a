// Opening messages from the main window's list against Dovecot, through the mailbox's real lanes: ten
// quick clicks on cached and uncached rows end on the last one clicked with no other message ever shown;
// an unread message becomes read here and on the server (checked over a second connection), whether its
// body was cached or downloaded; a message expunged on the server says it is gone.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "net/imap.h"
#include "platform/ui_thread.h"
#include "tests/app/dovecot_main_window.h"
#include "tests/peers/mail_filler.h"
#include "tests/peers/mail_peers.h"
#include "ui/reader/reader_state.h"

namespace kivo {
namespace {

constexpr int kMessages = 25;  // the 15 newest are cached after the first synchronisation

std::string letter(int n) {
    return "From: Sender " + std::to_string(n) + " <s" + std::to_string(n) +
           "@example.org>\r\nTo: Reader <reader@example.test>\r\nSubject: Letter " + std::to_string(n) +
           "\r\nDate: Tue, 12 Mar 2024 10:20:30 +0100\r\nMessage-ID: <letter" + std::to_string(n) +
           "@example.org>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nThe text of letter " +
           std::to_string(n) + ".\r\n";
}

class OpenMessageDovecot : public test::DovecotMainWindow {
protected:
    OpenMessageDovecot() : DovecotMainWindow(test::MailPeers::shared(), true) {}

    void SetUp() override {
        DovecotMainWindow::SetUp();
        ASSERT_TRUE(Canvas::loadBuiltinFonts());
        for (int n = 1; n <= kMessages; ++n) ASSERT_EQ(other().append("INBOX", letter(n), {}), uint64_t(n));
        id = store->saveAccount(mailbox());
        // Listed, and the newest bodies fetched ahead.
        ASSERT_TRUE(openListed([&] { return app->rows.size() == kMessages && cached(kMessages - 14); }));
        ASSERT_FALSE(cached(kMessages - 15));
        // Counts and flags here are those the opening sets; the watcher's own synchronisation of the
        // server's flags (after a flag changes there) is left out of these tests.
        app->stopWatchers();
    }

    bool cached(uint64_t uid) {
        const uint64_t validity = store->folderState(id, "INBOX").uidvalidity;
        return validity != 0 && store->hasBody(id, "INBOX", validity, uid);
    }
    // Runs the loop until the pane shows the selected message or its error.
    bool shown() {
        return settle(
            [&] {
                return !app->paneReader.loading &&
                       (app->paneReader.message || !app->paneReader.error.empty());
            },
            60000, 0);
    }
    void clickRow(uint64_t uid) {
        HotRect h;
        h.kind = kHotMessageRow;
        h.uid = uid;
        app->click(h);
    }
    bool seenOnServer(uint64_t uid) { return test::seenOnServer(other(), "INBOX", uid); }
    // Within 30 s: the main lane may still be fetching bodies ahead.
    bool becomesSeenOnServer(uint64_t uid) {
        for (int i = 0; i < 300; ++i) {
            if (seenOnServer(uid)) return true;
            pumpUi(100);
        }
        return false;
    }
    const MsgHead& row(uint64_t uid) {
        for (const MsgHead& h : app->rows)
            if (h.uid == uid) return h;
        static MsgHead none;
        return none;
    }
};

TEST_F(OpenMessageDovecot, TenQuickClicksEndOnTheLastOne) {
    // Cached (11 to 25) and uncached (1 to 10) rows in turn; each round ends on the other kind.
    const std::vector<std::vector<uint64_t>> rounds = {{25, 3, 24, 5, 20, 1, 18, 7, 16, 2},
                                                       {9, 23, 4, 22, 6, 21, 8, 19, 10, 17}};
    for (const std::vector<uint64_t>& clicks : rounds) {
        for (size_t i = 0; i < clicks.size(); ++i) {
            clickRow(clicks[i]);
            // Between clicks, a few results come back; none may show but the selected message.
            pumpUi(static_cast<int>(i % 3) * 7);
            app->paint();
            if (app->paneReader.message) {
                EXPECT_EQ(app->paneReader.message->uid, app->curUid);
                EXPECT_EQ(app->paneReader.message->uid, clicks[i]);
            }
        }
        const uint64_t last = clicks.back();
        ASSERT_TRUE(shown()) << last;
        // Late results of earlier clicks still arriving change nothing.
        pumpUi(1500);
        ASSERT_TRUE(app->paneReader.message) << app->paneReader.error;
        EXPECT_EQ(app->curUid, last);
        EXPECT_EQ(app->paneReader.uid, last);
        EXPECT_EQ(app->paneReader.message->uid, last);
        EXPECT_EQ(app->paneReader.message->subject, "Letter " + std::to_string(last));
        EXPECT_EQ(app->paneReader.head.subject, "Letter " + std::to_string(last));
        EXPECT_TRUE(app->paneReader.error.empty());
        app->paint();
        EXPECT_NE(app->paneReader.view, nullptr);
    }
}

TEST_F(OpenMessageDovecot, AnOpenedMessageIsReadHereAndOnTheServer) {
    const int64_t unseenBefore = app->findAccount(id)->counts["INBOX"].unseen;
    ASSERT_EQ(unseenBefore, kMessages);
    struct {
        uint64_t uid;
        const char* how;
    } cases[] = {{24, "cached, marked by a job on the main lane"}, {4, "downloaded and marked at once"}};
    int64_t expected = unseenBefore;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        ASSERT_FALSE(seenOnServer(c.uid));
        clickRow(c.uid);
        ASSERT_TRUE(shown());
        ASSERT_TRUE(app->paneReader.message) << app->paneReader.error;
        --expected;
        EXPECT_TRUE(row(c.uid).seen);
        EXPECT_TRUE(app->paneReader.head.seen);
        EXPECT_EQ(app->findAccount(id)->counts["INBOX"].unseen, expected);
        EXPECT_EQ(static_cast<int64_t>(store->folderState(id, "INBOX").unseen), expected);
        bool stored = false;
        for (const StoredFlags& f : store->storedFlags(id, "INBOX"))
            if (f.uid == c.uid) stored = f.seen;
        EXPECT_TRUE(stored);
        EXPECT_TRUE(becomesSeenOnServer(c.uid));
        EXPECT_TRUE(cached(c.uid));
    }
    // A message read already stays so and is not counted again.
    clickRow(24);
    ASSERT_TRUE(shown());
    EXPECT_EQ(app->findAccount(id)->counts["INBOX"].unseen, expected);
    // Opening never marked any other message.
    EXPECT_FALSE(seenOnServer(23));
    EXPECT_FALSE(seenOnServer(5));
}

TEST_F(OpenMessageDovecot, AMessageExpungedOnTheServerSaysItIsGone) {
    other().select("INBOX", false, true);
    other().deleteUids({3});
    app->openMessage(3);
    ASSERT_TRUE(shown());
    EXPECT_FALSE(app->paneReader.message);
    EXPECT_EQ(app->paneReader.error, "Message not found (it may have been moved or deleted)");
    app->paint();
    // Another message still opens afterwards.
    clickRow(2);
    ASSERT_TRUE(shown());
    ASSERT_TRUE(app->paneReader.message) << app->paneReader.error;
    EXPECT_EQ(app->paneReader.message->subject, "Letter 2");
}

}  // namespace
}  // namespace kivo
