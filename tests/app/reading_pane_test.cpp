// The reading pane without a server: a message whose body is cached opens at once and shows as read in
// the list, the store, the counts and a message window showing it too (counted once); the pane draws
// only the selected message; without the pane the message takes the list's place; a mailbox that has gone
// says so; the header's labels and buttons never lie over each other, from the least window size up.

#include <gtest/gtest.h>

#include "app/msg_window.h"
#include "platform/keys.h"
#include "platform/ui_thread.h"
#include "tests/app/mail_view_fixture.h"
#include "tests/ui/reader/header_marks.h"
#include "tests/ui/reader/reader_fixture.h"
#include "ui/reader/reader_state.h"
#include "ui/wide_text.h"

namespace kivo {
namespace {

using test::folder;
using test::numberedRows;

std::string letter(int n) {
    return "From: Sender " + std::to_string(n) + " <s" + std::to_string(n) +
           "@example.org>\r\nTo: Reader <reader@example.test>\r\nSubject: Subject " + std::to_string(n) +
           "\r\nDate: Tue, 12 Mar 2024 10:20:30 +0100\r\nMessage-ID: <" + std::to_string(n) +
           "@example.org>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nBody of letter " +
           std::to_string(n) + ".\r\n";
}

class ReadingPane : public test::MailViewTest {
protected:
    // A mailbox whose server can't be reached, its inbox listing rows 1 to 6 (3 and 6 unread) with the
    // bodies of all but 5 cached.
    App& seeded(int width = 1200) {
        id = addMailbox("Home", "me@example.test");
        addFolders(id, {folder("INBOX")});
        addRows(id, "INBOX", numberedRows(6), 6, 2);
        for (int n = 1; n <= 6; ++n)
            if (n != 5) store().saveBody(id, "INBOX", 7, n, letter(n));
        App& a = unlocked(width);
        EXPECT_EQ(a.rows.size(), 6u);
        return a;
    }
    // Runs the loop until the pane is no longer loading.
    bool arrived() {
        pumpUi(20000, [&] { return !app->paneReader.loading; });
        settle();
        return !app->paneReader.loading;
    }
    const MsgHead& row(uint64_t uid) {
        for (const MsgHead& h : app->rows)
            if (h.uid == uid) return h;
        static MsgHead none;
        return none;
    }
    bool storedSeen(uint64_t uid) {
        for (const StoredFlags& f : store().storedFlags(id, "INBOX"))
            if (f.uid == uid) return f.seen;
        return false;
    }
    void clickRow(uint64_t uid) {
        HotRect h;
        h.kind = kHotMessageRow;
        h.uid = uid;
        app->click(h);
    }

    int64_t id = 0;
};

TEST_F(ReadingPane, ACachedMessageOpensWithoutTheNetworkAndIsReadEverywhere) {
    App& a = seeded();
    ASSERT_EQ(a.findAccount(id)->counts["INBOX"].unseen, 2);
    clickRow(3);
    // At once: the row's head, loading.
    EXPECT_EQ(a.curUid, 3u);
    EXPECT_TRUE(a.paneReader.loading);
    EXPECT_EQ(a.paneReader.head.subject, "Subject 3");
    ASSERT_TRUE(arrived());
    ASSERT_TRUE(a.paneReader.message);
    EXPECT_TRUE(a.paneReader.error.empty()) << a.paneReader.error;
    EXPECT_EQ(a.paneReader.message->subject, "Subject 3");
    EXPECT_NE(a.paneReader.message->text.find("Body of letter 3."), std::string::npos);
    EXPECT_TRUE(a.paneReader.head.seen);
    EXPECT_TRUE(row(3).seen);
    EXPECT_TRUE(storedSeen(3));
    EXPECT_EQ(a.findAccount(id)->counts["INBOX"].unseen, 1);
    EXPECT_EQ(store().folderState(id, "INBOX").unseen, 1u);
    // The pane draws the reader below the list's header line, with its pop-out button.
    paint();
    ASSERT_FALSE(hotsOf(kHotReply).empty());
    EXPECT_GE(hotsOf(kHotReply).front().rect.y, 0);
    EXPECT_FALSE(hotsOf(kHotOpenInWindow).empty());
    EXPECT_TRUE(hotsOf(kHotReaderBack).empty());
    EXPECT_EQ(a.paneReader.area.x, a.paneRect.x);
    keep("reading_pane_cached");

    // Opened again: already read, nothing counted.
    clickRow(3);
    ASSERT_TRUE(arrived());
    EXPECT_EQ(a.findAccount(id)->counts["INBOX"].unseen, 1);
}

TEST_F(ReadingPane, AMessageWindowShowingTheSameMessageIsCountedOnce) {
    App& a = seeded();
    MsgHead head = row(6);
    ASSERT_FALSE(head.seen);
    auto window = std::make_unique<MsgWindow>(a, a, id, "INBOX", 6, head, nullptr);
    ASSERT_NE(createHeadlessWindow(window.get(), 940, 860, 96), 0u);
    MsgWindow* w = window.get();
    ChildWindow child;
    child.window = std::move(window);
    a.windows.push_back(std::move(child));
    clickRow(6);
    ASSERT_TRUE(arrived());
    EXPECT_TRUE(a.paneReader.head.seen);
    EXPECT_TRUE(w->readerState.head.seen);
    EXPECT_EQ(a.findAccount(id)->counts["INBOX"].unseen, 1);
    // Each reader once, the pane first.
    std::vector<Surface*> visited;
    a.forEachReader([&](ReaderState&, Surface& s) { visited.push_back(&s); });
    EXPECT_EQ(visited, (std::vector<Surface*>{&a, w}));
}

TEST_F(ReadingPane, OnlyTheSelectedMessageIsDrawn) {
    App& a = seeded();
    clickRow(2);
    ASSERT_TRUE(arrived());
    paint();
    EXPECT_FALSE(hotsOf(kHotReply).empty());
    // The user has moved on (the selection changed without a new message yet): the empty pane.
    a.curUid = 4;
    paint();
    EXPECT_TRUE(hotsOf(kHotReply).empty());
    // A result for a message left behind is dropped: only 1 shows.
    clickRow(4);
    clickRow(1);
    ASSERT_TRUE(arrived());
    pumpUi(300);
    ASSERT_TRUE(a.paneReader.message);
    EXPECT_EQ(a.paneReader.message->uid, 1u);
    EXPECT_TRUE(storedSeen(1));
    // A new folder empties the pane.
    a.selectFolder(id, "INBOX", false);
    EXPECT_EQ(a.paneReader.uid, 0u);
    EXPECT_FALSE(a.paneReader.message);
    EXPECT_EQ(a.readerHead(), nullptr);
}

TEST_F(ReadingPane, WithoutThePaneTheMessageTakesTheListsPlace) {
    App& a = seeded();
    a.togglePane();
    ASSERT_FALSE(a.paneOn());
    clickRow(1);
    EXPECT_FALSE(a.listShown);
    ASSERT_TRUE(arrived());
    paint();
    EXPECT_EQ(a.listRect.width, 0);
    ASSERT_FALSE(hotsOf(kHotReaderBack).empty());
    EXPECT_EQ(a.paneReader.area.y, 0);
    keep("reading_pane_off");
    // Back to the list: the reader is not drawn, and the wheel over the list is not the reader's.
    a.click(hotsOf(kHotReaderBack).front());
    paint();
    EXPECT_TRUE(a.listShown);
    EXPECT_GT(a.listRect.width, 0);
    EXPECT_TRUE(hotsOf(kHotReply).empty());
    EXPECT_EQ(a.paneReader.area.width, 0);
}

TEST_F(ReadingPane, ABodyThatCannotBeFetchedSaysWhyAndAGoneMailboxToo) {
    App& a = seeded();
    // 5 is not cached and its server refuses: the reader says why, and the row stays unread.
    clickRow(5);
    ASSERT_TRUE(arrived());
    EXPECT_FALSE(a.paneReader.message);
    EXPECT_FALSE(a.paneReader.error.empty());
    paint();
    keep("reading_pane_failed");
    // A mailbox removed behind the window's back.
    a.curAccount = 999;
    a.openMessage(1);
    EXPECT_FALSE(a.paneReader.loading);
    EXPECT_EQ(a.paneReader.error, "Mailbox not found");
}

TEST_F(ReadingPane, TheHeaderNeverOverlapsItselfFromTheLeastWindowUp) {
    id = addMailbox("Home", "me@example.test");
    addFolders(id, {folder("INBOX"), folder("Drafts", "/", {"\\Drafts"})});
    for (const char* name : {"INBOX", "Drafts"}) {
        MsgHead head = numberedRows(1).front();
        head.seen = head.flagged = head.answered = head.attach = true;
        addRows(id, name, {head}, 1, 0);
        store().saveBody(id, name, 7, 1, test::crowdedMail());
    }
    struct Size {
        int width, height;
    };
    // The least size the window takes, the size it first opens at, and a wide one.
    for (Size size : {Size{760, 480}, Size{1024, 680}, Size{1600, 1000}}) {
        for (const char* name : {"INBOX", "Drafts"}) {
            SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " " + name);
            App& a = unlocked(size.width, size.height);
            a.selectFolder(id, name, false);
            clickRow(1);
            ASSERT_TRUE(arrived());
            ASSERT_TRUE(a.paneReader.message) << a.paneReader.error;
            std::vector<DrawnMark> marks;
            a.canvas.recordMarks(&marks);
            paint();
            a.canvas.recordMarks(nullptr);
            keep("reading_pane_header_" + std::to_string(size.width) + "_" + name);
            const Rect pane = a.paneRect;
            const std::vector<DrawnMark> header = test::headerMarks(marks, pane, a.paneReader.viewport.y);
            ASSERT_GT(header.size(), 10u);
            EXPECT_EQ(test::headerFaults(header, pane, a.paneReader.viewport.y), std::vector<std::string>{});
            // The subject is cut only where its row is full.
            for (const DrawnMark& m : header)
                if (m.text.rfind(u"Quarterly figures for", 0) == 0) {
                    EXPECT_GE(m.box.width, std::min(pane.width - 60, 250.0f)) << toUtf8(m.text);
                }
        }
    }
}

}  // namespace
}  // namespace kivo
