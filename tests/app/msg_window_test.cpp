// The message window in a headless window: its place, title, keys and buttons on a recording main window.

#include <gtest/gtest.h>

#include "platform/keys.h"
#include "platform/ui_thread.h"
#include "store/store.h"
#include "tests/app/msg_window_fixture.h"

namespace kivo {
namespace {

using test::messageFrom;
using test::plainMail;

// A message window on uid 7, driven without a display. The owner and host are declared before the
// window because it is handed both: members are destroyed in reverse order, so the window goes
// first.
struct Fixture {
    test::ClosingOwner owner;
    test::RecordingHost host;
    std::unique_ptr<MsgWindow> w;
    // A null message leaves load() with nothing held, which the missing mailbox test relies on.
    // The checks are EXPECT because gtest's ASSERT macros return from the function, which a
    // constructor does not allow.
    explicit Fixture(std::unique_ptr<Message> m, std::string folder = "INBOX", bool seen = false) {
        EXPECT_TRUE(Canvas::loadBuiltinFonts());
        MsgHead head;
        head.uid = 7;
        head.seen = seen;
        w = std::make_unique<MsgWindow>(owner, host, 1, folder, 7, head, std::move(m));
        EXPECT_NE(createHeadlessWindow(w.get(), 940, 860, 96), 0u);
        w->canvas.useImage(940, 860, 96);
        w->load();
        w->setTitle();
        w->paint();
    }
    // Paints after the key, so that the hots a test looks up next come from the state the key
    // left.
    void key(int k, bool ctrl = false, bool shift = false) {
        test::sendKey(w->hwnd, k, ctrl, shift);
        w->paint();
    }
    // The first rectangle of that kind, or null when the window offers none. It points into
    // w->hots, so it is good only until that list changes.
    const HotRect* hot(int kind) {
        for (const HotRect& h : w->hots)
            if (h.kind == kind) return &h;
        return nullptr;
    }
    // A missing button fails the test but returns from this helper alone, so the caller's later
    // steps still run.
    void click(int kind) {
        const HotRect* h = hot(kind);
        ASSERT_NE(h, nullptr) << kind;
        w->click(*h);
    }
};

// Three hundred lines overflow the 860 pixel window by enough for the End key to scroll past 1000.
std::string longBody() {
    std::string body;
    for (int i = 0; i < 300; ++i) body += "Line " + std::to_string(i) + " of a long letter\r\n";
    return body;
}

TEST(MsgWindow, PlacedBesideTheMainWindowInACycleOfEight) {
    PixelRect main{100, 50, 1700, 1050};
    PixelRect first = MsgWindow::placeBeside(main, 96, 0);
    // Centred across the main window: 1600 less 940 leaves 660, so the left edge is 330 in, at
    // 430. The top sits 40 below the main window's 50.
    EXPECT_EQ(first.left, 100 + (1600 - 940) / 2);
    EXPECT_EQ(first.top, 90);
    EXPECT_EQ(first.right - first.left, 940);
    EXPECT_EQ(first.bottom - first.top, 860);
    PixelRect third = MsgWindow::placeBeside(main, 96, 2);
    // Each step of the cycle shifts by 28 pixels both ways, so index 2 is 56 off, and index 8 has
    // the first left edge again.
    EXPECT_EQ(third.left - first.left, 56);
    EXPECT_EQ(third.top - first.top, 56);
    EXPECT_EQ(MsgWindow::placeBeside(main, 96, 8).left, first.left);
    PixelRect hidpi = MsgWindow::placeBeside(main, 144, 0);
    // 144 DPI is one and a half times 96: 940 becomes 1410 and 860 becomes 1290.
    EXPECT_EQ(hidpi.right - hidpi.left, 1410);
    EXPECT_EQ(hidpi.bottom - hidpi.top, 1290);
    // A DPI of 0 is taken as 96, so the size stays unscaled.
    PixelRect unknown = MsgWindow::placeBeside(main, 0, 0);
    EXPECT_EQ(unknown.right - unknown.left, 940);
}

TEST(MsgWindow, AHeldMessageShowsAtOnceAndIsMarkedRead) {
    Fixture f(messageFrom(plainMail("", "Hi\r\n")));
    EXPECT_FALSE(f.w->readerState.loading);
    EXPECT_TRUE(f.w->readerState.view);
    // Comparing the whole list also proves that the flag was set just once and nothing else was
    // asked of the host.
    EXPECT_EQ(f.host.calls, std::vector<std::string>{"flag \\Seen on 7"});
    EXPECT_NE(f.hot(ReaderHot::reply), nullptr);
    // Already read: nothing to mark.
    Fixture g(messageFrom(plainMail("", "Hi\r\n")), "INBOX", true);
    EXPECT_TRUE(g.host.calls.empty());
}

TEST(MsgWindow, WithoutItsMailboxTheWindowSaysWhy) {
    // The head is unread here, so the empty call list at the end also shows that a failed load
    // marks nothing as read.
    Fixture f(nullptr);
    EXPECT_FALSE(f.w->readerState.loading);
    EXPECT_EQ(f.w->readerState.error, "Mailbox not found");
    EXPECT_EQ(f.hot(ReaderHot::more), nullptr);
    // The keys that need the message do nothing.
    f.key('R');
    f.key('F');
    EXPECT_TRUE(f.host.calls.empty());
}

TEST(MsgWindow, KeysScrollAndAct) {
    Fixture f(messageFrom(plainMail("", longBody())), "INBOX", true);
    ReaderState& r = f.w->readerState;
    f.key(kKeyEnd);
    float end = r.scroll;
    EXPECT_GT(end, 1000);
    EXPECT_FLOAT_EQ(end, r.contentHeight - r.viewport.height);
    f.key(kKeyHome);
    EXPECT_EQ(r.scroll, 0);
    f.key('J');
    EXPECT_EQ(r.scroll, 60);
    // Down moves as far as J, and K takes it back: 60 to 120 to 60.
    f.key(kKeyDown);
    f.key('K');
    EXPECT_EQ(r.scroll, 60);
    f.key(kKeyUp);
    f.key(kKeyUp);
    EXPECT_EQ(r.scroll, 0);  // never below 0
    f.key(kKeySpace);
    EXPECT_FLOAT_EQ(r.scroll, 0.85f * r.viewport.height);
    f.key(kKeyPageUp);
    EXPECT_EQ(r.scroll, 0);

    // The message starts read and unflagged, so S turns the flag on and U turns Seen off. Shift+R
    // and A both reply to all, hence the repeated entry.
    f.key('R');
    f.key('R', false, true);
    f.key('A');
    f.key('F');
    f.key('S');
    f.key('U');
    f.key(kKeyDelete);
    f.key('N', true);
    f.key('X', true);  // any other Ctrl key: nothing
    EXPECT_EQ(f.host.calls,
              (std::vector<std::string>{"compose reply Hello", "compose all Hello", "compose all Hello",
                                        "compose forward Hello", "flag \\Flagged on 7", "flag \\Seen off 7",
                                        "delete 7", "compose new"}));
}

TEST(MsgWindow, ButtonsActAndEditDraftCloses) {
    Fixture f(messageFrom(plainMail("", "Hi\r\n")), "INBOX", true);
    f.host.calls.clear();
    for (int kind : {ReaderHot::reply, ReaderHot::replyAll, ReaderHot::forward, ReaderHot::spam,
                     ReaderHot::remove, ReaderHot::markRead, ReaderHot::flag})
        f.click(kind);
    f.click(ReaderHot::move);
    ASSERT_TRUE(f.w->menuOpen);
    // Move does not act by itself: it opens a menu, and the host is called only when an item's
    // action runs.
    f.w->menuItems[0].action();
    EXPECT_EQ(f.host.calls, (std::vector<std::string>{
                                "compose reply Hello", "compose all Hello", "compose forward Hello", "spam 7",
                                "delete 7", "flag \\Seen off 7", "flag \\Flagged on 7", "move Archive"}));

    Fixture d(messageFrom(plainMail("", "Draft\r\n")), "Drafts", true);
    EXPECT_EQ(d.hot(ReaderHot::reply), nullptr);
    d.click(ReaderHot::editDraft);
    EXPECT_EQ(d.host.calls.back(), "draft Hello");
    // The window closes once the click is handled, saving its place.
    pumpUi(2000, [&] { return !d.owner.closed.empty(); });
    ASSERT_EQ(d.owner.closed.size(), 1u);
    // The fixture still owns the window after it closes, so the reported pointer can be compared
    // with it.
    EXPECT_EQ(d.owner.closed[0], d.w.get());
    EXPECT_FALSE(d.owner.store()->getSetting(kMsgWindowPlacement, "").empty());
}

TEST(MsgWindow, EscapeCloses) {
    Fixture f(messageFrom("From: a@example.org\r\n\r\nno subject\r\n"));
    // The close is reported through the UI loop, so the test pumps it, for at most 2000 ms, before
    // counting.
    f.key(kKeyEscape);
    pumpUi(2000, [&] { return !f.owner.closed.empty(); });
    EXPECT_EQ(f.owner.closed.size(), 1u);
}

}  // namespace
}  // namespace kivo
