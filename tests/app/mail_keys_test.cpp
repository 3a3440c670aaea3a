// The main window's mouse and keys without a server: the splitters' limits and the remembered widths, the
// list cursor, the wheel sent by area, the preview after the double-click time and the double click, and
// the shortcut table as keys and the states they lead to. The actions' local halves show at once; their
// server halves fail against the closed port and bring a warning.

#include <gtest/gtest.h>

#include "app/layout_settings.h"
#include "platform/double_click.h"
#include "platform/keys.h"
#include "platform/message_box.h"
#include "tests/app/mail_view_fixture.h"
#include "ui/wide_text.h"

namespace kivo {
namespace {

using test::folder;
using test::numberedRows;
using test::sameColour;

// Each test fills the store through the fixture, lets withInbox() unlock a window on it, then
// sends mouse and key messages or calls the App's own methods and reads the App's fields. Pointer
// tests take their coordinates from the hot rectangles of the last paint, so a test that changes
// the layout paints again before it looks one up. What should outlast the window is checked in the
// store, or by starting or unlocking another App on the same store.
class MailKeys : public test::MailViewTest {
protected:
    // One mailbox with an inbox of `count` rows (uids count .. 1 from the top), Trash, Junk and Archive.
    App& withInbox(int count = 20, int width = 1200, int height = 760) {
        // The mailbox, its folders and its rows are stored before unlocking, so the new window
        // starts with them. A test that adds a mailbox later has to call loadAccounts() itself, as
        // the Alt+digit test does.
        id = addMailbox("Work", "me@example.test");
        addFolders(id, {folder("INBOX"), folder("Trash", "/", {"\\Trash"}), folder("Junk", "/", {"\\Junk"}),
                        folder("Archive"), folder("Sent", "/", {"\\Sent"}), folder("All", "/", {"\\All"})});
        addRows(id, "INBOX", numberedRows(count));
        App& a = unlocked(width, height);
        a.selectFolder(id, "INBOX", false);
        // Painted once here so that first() and row() have rectangles to find as soon as a test
        // starts.
        paint();
        return a;
    }
    void mouse(MsgCode code, float x, float y) {
        WindowMessage m;
        m.code = code;
        m.x = int(x);
        m.y = int(y);
        send(m);
    }
    // One jump from start to end, with the button released where the move ended. The paint
    // afterwards puts the splitters' rectangles at their new places for the next first().
    void drag(float x0, float y0, float x1, float y1) {
        mouse(MsgCode::leftDown, x0, y0);
        mouse(MsgCode::mouseMove, x1, y1);
        mouse(MsgCode::leftUp, x1, y1);
        paint();
    }
    // A fatal assertion can't be used in a function that returns a value, so a missing kind is
    // recorded as a failure and an empty rectangle is returned. The test runs on from there, and
    // later failures may only follow from this one.
    HotRect first(int kind) {
        auto found = hotsOf(kind);
        EXPECT_FALSE(found.empty()) << kind;
        return found.empty() ? HotRect{} : found.front();
    }
    HotRect row(uint64_t uid) {
        for (const HotRect& h : hotsOf(kHotMessageRow))
            if (h.uid == uid) return h;
        ADD_FAILURE() << "no row " << uid;
        return {};
    }
    // The mailbox made by withInbox(); 0 until that has run.
    int64_t id = 0;
};

// The cases build on each other: the second leaves the sidebar at 440, and the last one's limit is
// worked out from that, 1200 - 440 - 360 = 400. Changing their order changes the expected widths.
TEST_F(MailKeys, SplittersStopAtTheirLimitsAndAreRemembered) {
    App& a = withInbox();
    struct {
        int kind;
        float to;
        float* width;
        float expected;
    } cases[] = {
        {kHotSidebarSplitter, -500, &a.sidebarWidth, 200},
        {kHotSidebarSplitter, 2000, &a.sidebarWidth, 440},
        {kHotListSplitter, -900, &a.listWidth, 300},
        // The client width less the sidebar and 360.
        {kHotListSplitter, 3000, &a.listWidth, 1200 - 440 - 360},
    };
    for (const auto& c : cases) {
        // Looked up again for each case, because the drag before has moved the splitters. The 3
        // added to x puts the pointer inside the splitter rather than on its edge.
        const Rect r = first(c.kind).rect;
        drag(r.x + 3, 300, c.to, 300);
        EXPECT_EQ(*c.width, c.expected) << c.kind << " " << c.to;
        EXPECT_EQ(a.dragMode, 0);
    }
    // Stored at the end of the drag: a new start has them.
    App& again = start();
    // The 440 and 400 expected below are what the second and the last case left behind, read by a
    // new App and not carried over in memory.
    again.loadLayout();
    again.afterUnlock();
    settle();
    EXPECT_EQ(again.sidebarWidth, 440);
    EXPECT_EQ(again.listWidth, 400);
    // A rectangle with nothing but its kind set is enough: the cursor follows from the kind, not
    // from the position.
    HotRect splitter;
    splitter.kind = kHotListSplitter;
    EXPECT_EQ(again.cursorFor(&splitter), CursorKind::resizeWE);
}

// The upper limit is what the sidebar and 360 leave of the client width. At 900 that falls under
// 300 as soon as the sidebar is wider than 240 (with 260 it would be 280), so the two limits cross
// and the lower one has to win.
TEST_F(MailKeys, TheListSplitterNeverGoesBelowItsLowerLimitInANarrowWindow) {
    App& a = withInbox(20, 900, 600);
    const Rect r = first(kHotListSplitter).rect;
    drag(r.x + 3, 300, 2000, 300);
    EXPECT_EQ(a.listWidth, 300);
}

TEST_F(MailKeys, TheListCursorMovesKeepsTheRowInViewAndOpensItWithThePaneOn) {
    App& a = withInbox(40);
    ASSERT_TRUE(a.paneOn());
    // No current row: End goes to the last row; any other move to the first.
    struct {
        int delta;
        size_t row;
    } fromNothing[] = {{kWholeList, 39}, {-kWholeList, 0}, {1, 0}, {-1, 0}, {-5, 0}, {8, 0}};
    for (const auto& c : fromNothing) {
        // A curUid of 0 means that no row is current. It is set again in each round, since the
        // move before has just made a row current.
        a.curUid = 0;
        a.moveListCursor(c.delta);
        EXPECT_EQ(a.curUid, a.rows[c.row].uid) << c.delta;
    }
    a.curUid = 0;
    key(kKeyEnd);
    EXPECT_EQ(a.curUid, a.rows.back().uid);
    // From row 39 five up is row 34. The larger steps below run past an end and stop at the first
    // or last row instead of wrapping round or leaving the cursor where it was.
    a.moveListCursor(-5);
    EXPECT_EQ(a.curUid, a.rows[34].uid);
    a.moveListCursor(-100);
    EXPECT_EQ(a.curUid, a.rows[0].uid);
    a.moveListCursor(3);
    EXPECT_EQ(a.curUid, a.rows[3].uid);
    a.moveListCursor(100000);
    EXPECT_EQ(a.curUid, a.rows.back().uid);
    // Rows are 70 high and scroll in the list's height less 190. With the last of 40 rows current,
    // the scroll is the 2800 of all rows less that view, which puts the last row's lower edge
    // exactly at the bottom.
    const float view = a.listRect.height - 190;
    EXPECT_FLOAT_EQ(a.listScroll, 40 * 70 - view);
    a.moveListCursor(-100000);
    EXPECT_EQ(a.curUid, a.rows.front().uid);
    EXPECT_EQ(a.listScroll, 0);
    // With the pane off the row is only selected.
    a.togglePane();
    a.moveListCursor(1);
    EXPECT_EQ(a.curUid, a.rows[1].uid);
    // With the pane off an opened message takes the list's place and clears listShown, so a list
    // still shown proves that the cursor move opened nothing.
    EXPECT_TRUE(a.listShown);
}

// The wheel message carries the pointer's position, and the panel is chosen by that, not by the
// focus. A negative delta scrolls down, and 120 is one notch.
TEST_F(MailKeys, TheWheelScrollsThePanelUnderThePointer) {
    App& a = withInbox(40);
    WindowMessage wheel;
    wheel.code = MsgCode::wheel;
    wheel.x = int(a.listRect.x + 50);
    wheel.y = int(a.listRect.y + 300);
    wheel.delta = -120;
    send(wheel);
    EXPECT_EQ(a.listScroll, 105);  // one notch: a row and a half of 70
    // Three notches up would be 315, more than the 105 scrolled so far, so the list stops at 0.
    wheel.delta = 360;
    send(wheel);
    EXPECT_EQ(a.listScroll, 0);
    // Outside the list the list stays.
    wheel.x = int(a.sidebarRect.x + 20);
    wheel.delta = -120;
    send(wheel);
    EXPECT_EQ(a.listScroll, 0);
    // With the pane off and a message filling the list's place, the list stays too.
    a.togglePane();
    a.listShown = false;
    wheel.x = int(a.listRect.x + 50);
    send(wheel);
    EXPECT_EQ(a.listScroll, 0);
}

TEST_F(MailKeys, ASingleClickPreviewsAfterTheDoubleClickTimeAndADoubleClickDoesNot) {
    App& a = withInbox();
    // The pane is off so that opening the message can be seen from outside: it replaces the list
    // and listShown turns false.
    a.togglePane();
    paint();
    const HotRect r = row(18);
    mouse(MsgCode::leftDown, r.rect.x + 120, r.rect.y + 10);
    mouse(MsgCode::leftUp, r.rect.x + 120, r.rect.y + 10);
    EXPECT_EQ(a.curUid, 18u);
    // The click selects the row at once but only starts the timer for opening it, because a second
    // click may still follow.
    EXPECT_EQ(pendingTimer(a.hwnd, kPreviewTimer), long(kDoubleClickMs));
    // The headless clock is moved by hand, so the timer runs out here without any real waiting. A
    // pending time of -1 means that no timer is set.
    advanceHeadlessClock(kDoubleClickMs);
    EXPECT_EQ(pendingTimer(a.hwnd, kPreviewTimer), -1);
    // The preview opened the message in the list's place.
    EXPECT_EQ(a.curUid, 18u);
    EXPECT_FALSE(a.listShown);

    // A double click stops the preview.
    a.listShown = true;
    // Cleared so that the 17 checked at the end can only come from the clicks below, not from the
    // preview before.
    a.curUid = 0;
    paint();
    const HotRect other = row(17);
    mouse(MsgCode::leftDown, other.rect.x + 120, other.rect.y + 10);
    mouse(MsgCode::leftUp, other.rect.x + 120, other.rect.y + 10);
    ASSERT_EQ(pendingTimer(a.hwnd, kPreviewTimer), long(kDoubleClickMs));
    // The second press of a double click comes as a message of its own, not as another leftDown.
    // It has to take back the timer that the first click of the pair started.
    mouse(MsgCode::leftDoubleClick, other.rect.x + 120, other.rect.y + 10);
    EXPECT_EQ(pendingTimer(a.hwnd, kPreviewTimer), -1);
    EXPECT_EQ(a.curUid, 17u);
}

TEST_F(MailKeys, AClickOutsideTheFieldsEndsEditing) {
    App& a = withInbox();
    a.focusField(&a.searchField);
    mouse(MsgCode::leftDown, a.listRect.x + 50, a.listRect.y + 300);
    mouse(MsgCode::leftUp, a.listRect.x + 50, a.listRect.y + 300);
    EXPECT_EQ(a.focusedField, nullptr);
}

// One long session rather than separate cases: each step starts from the state the step before
// left, including the current row, the row count, the open view and the stored settings. A step
// added or removed in the middle can therefore change what the later ones must expect.
TEST_F(MailKeys, TheShortcutTableLeadsToItsStates) {
    // uids 6 (top) .. 1; unread: 3 and 6. The top one is cached, long enough to page through.
    App& a = withInbox(6);
    std::string body;
    for (int n = 1; n <= 300; ++n) body += "<p>Line " + std::to_string(n) + "</p>";
    store().saveBody(id, "INBOX", 7, 6,
                     "From: Sender 6 <s6@example.org>\r\nTo: Reader <reader@example.test>\r\nSubject: "
                     "Subject 6\r\nMessage-ID: <six@example.org>\r\nContent-Type: text/html\r\n\r\n" +
                         body + "\r\n");
    // A step sends its key, then its characters, as a keyboard would. With kKeyOther there is no
    // key message and only the characters are sent, which is how "/", "#" and "?" are tested
    // whatever key they sit on. An empty chars sends the key alone.
    struct Step {
        const char* what;
        int key;
        bool ctrl, shift;
        std::u16string chars;
        std::function<void(App&)> check;
        // What has to be so before the key.
        std::function<void(App&)> before = {};
    };
    // The reading pane showing the current message, as painted.
    auto shown = [&](App& a) {
        const ReaderState& r = a.paneReader;
        // The message opens asynchronously, so the Space step first waits until uid 6 is loaded;
        // before that there would be nothing to page.
        pumpUi(10000, [&] { return r.message && r.message->uid == 6 && !r.loading; });
        ASSERT_TRUE(r.message && r.message->uid == 6) << r.error;
        paint();
        // A page is 0.85 of the viewport. With content over twice the viewport, one page down
        // (0.85 + 1 = 1.85) still ends above the bottom, so the scroll is the full page and not
        // cut short by the end.
        ASSERT_GT(a.paneReader.contentHeight, 2 * a.paneReader.viewport.height);
    };
    // Read from the store, so that the steps for I, U and S check what was saved as well as what
    // the rows show.
    auto flags = [&](uint64_t uid) {
        for (const StoredFlags& f : store().storedFlags(id, "INBOX"))
            if (f.uid == uid) return f;
        return StoredFlags{};
    };
    const Step steps[] = {
        {"J selects the first row", 'J', false, false, u"", [](App& a) { EXPECT_EQ(a.curUid, 6u); }},
        {"J again the next", 'J', false, false, u"", [](App& a) { EXPECT_EQ(a.curUid, 5u); }},
        {"K back", 'K', false, false, u"", [](App& a) { EXPECT_EQ(a.curUid, 6u); }},
        {"End the last", kKeyEnd, false, false, u"", [](App& a) { EXPECT_EQ(a.curUid, 1u); }},
        {"Home the first", kKeyHome, false, false, u"", [](App& a) { EXPECT_EQ(a.curUid, 6u); }},
        {"Space pages the message in the pane on", kKeySpace, false, false, u"",
         [](App& a) {
             EXPECT_GT(a.paneReader.scroll, 0);
             EXPECT_FLOAT_EQ(a.paneReader.scroll, 0.85f * a.paneReader.viewport.height);
         },
         shown},
        {"Shift+Space back", kKeySpace, false, true, u"", [](App& a) { EXPECT_EQ(a.paneReader.scroll, 0); }},
        {"Shift+Space at the top stays there", kKeySpace, false, true, u"",
         [](App& a) { EXPECT_EQ(a.paneReader.scroll, 0); }},
        {"Space on a message that could not open does nothing", kKeySpace, false, false, u"",
         [](App& a) {
             EXPECT_EQ(a.paneReader.scroll, 0);
             // Undone here because the steps share one window, and the error set before this key
             // would otherwise stay in the pane for the later ones.
             a.paneReader.error.clear();
         },
         [](App& a) { a.paneReader.error = "Connection refused"; }},
        {"I marks read", 'I', false, false, u"",
         [&](App& a) {
             EXPECT_TRUE(a.rows[0].seen);
             EXPECT_TRUE(flags(6).seen);
         }},
        {"U on a read row marks unread", 'U', false, false, u"",
         [&](App& a) {
             EXPECT_FALSE(a.rows[0].seen);
             EXPECT_FALSE(flags(6).seen);
         }},
        {"S flags", 'S', false, false, u"", [&](App& a) { EXPECT_TRUE(flags(6).flagged); }},
        {"S on a flagged row clears it", 'S', false, false, u"",
         [&](App& a) { EXPECT_FALSE(flags(6).flagged); }},
        {"X ticks", 'X', false, false, u"", [](App& a) { EXPECT_EQ(a.tickedUids, std::set<uint64_t>{6}); }},
        {"X again unticks", 'X', false, false, u"", [](App& a) { EXPECT_TRUE(a.tickedUids.empty()); }},
        {"Ctrl+Shift+A ticks every row", 'A', true, true, u"",
         [](App& a) { EXPECT_EQ(a.tickedUids.size(), 6u); }},
        {"Esc unticks them", kKeyEscape, false, false, u"",
         [](App& a) { EXPECT_TRUE(a.tickedUids.empty()); }},
        {"M opens the Move to menu", 'M', false, false, u"",
         [](App& a) {
             ASSERT_TRUE(a.menuOpen);
             // The first label is the menu's own heading. Junk appears under its role's name,
             // Spam, and the inbox is missing because the message is already there.
             std::vector<std::u16string> labels;
             for (const MenuItem& m : a.menuItems) labels.push_back(m.label);
             // The roles first, then the other selectable folders; never an "all mail" folder.
             EXPECT_EQ(labels,
                       (std::vector<std::u16string>{u"Move to", u"Sent", u"Spam", u"Trash", u"Archive"}));
             a.menuOpen = false;
         }},
        {"Ctrl+F focuses the search box", 'F', true, false, u"",
         [](App& a) { EXPECT_EQ(a.focusedField, &a.searchField); }},
        {"J types into it", 'J', false, false, u"j",
         [](App& a) {
             EXPECT_EQ(a.searchField.text, u"j");
             // The key message for J arrives as well as the character. With the search box focused
             // it must not also move the list cursor, so uid 6 stays current.
             EXPECT_EQ(a.curUid, 6u);
         }},
        {"Esc in it clears the search", kKeyEscape, false, false, u"",
         [](App& a) {
             EXPECT_TRUE(a.listFilter.empty());
             EXPECT_EQ(a.rows.size(), 6u);
         }},
        {"\"/\" focuses the search box and is not typed", kKeyOther, false, false, u"/",
         [](App& a) {
             EXPECT_EQ(a.focusedField, &a.searchField);
             EXPECT_EQ(a.searchField.text, u"");
         }},
        {"P turns the pane off", 'P', false, false, u"", [](App& a) { EXPECT_FALSE(a.paneOn()); }},
        {"P on again", 'P', false, false, u"", [](App& a) { EXPECT_TRUE(a.paneOn()); }},
        {"Delete moves the current message to the trash", kKeyDelete, false, false, u"",
         [](App& a) {
             // Rows go for good from here on: Delete takes uid 6, "#" takes 5 and Shift+1 takes 4,
             // which leaves the three rows that the later steps count to show that nothing more
             // was deleted.
             ASSERT_EQ(a.rows.size(), 5u);
             EXPECT_EQ(a.rows[0].uid, 5u);
             // The next message below is the current one now.
             EXPECT_EQ(a.curUid, 5u);
             EXPECT_EQ(a.toastText, u"Moved to Trash");
         }},
        {"\"#\" deletes too", kKeyOther, false, false, u"#",
         [](App& a) {
             EXPECT_EQ(a.rows.size(), 4u);
             EXPECT_EQ(a.curUid, 4u);
         }},
        {"Shift+1 marks as spam", '1', false, true, u"",
         [](App& a) {
             EXPECT_EQ(a.rows.size(), 3u);
             EXPECT_EQ(a.toastText, u"Message moved to Spam");
         }},
        {"1 alone does nothing", '1', false, false, u"", [](App& a) { EXPECT_EQ(a.rows.size(), 3u); }},
        // The views: Shift and a letter opens one in place of the mail, or leaves it.
        {"Shift+N opens the notes", 'N', false, true, u"",
         [&](App& a) {
             EXPECT_TRUE(a.notesOpen);
             // Opening and closing a view is stored at once, as "1" or "0", and the next unlocking
             // reads it. Opening another view has to write the "0" for the one it replaces, which
             // the calendar step checks.
             EXPECT_EQ(store().getSetting("ui_notes", ""), "1");
         }},
        {"Esc in the notes ends editing and stays", kKeyEscape, false, false, u"",
         [](App& a) {
             EXPECT_TRUE(a.notesOpen);
             EXPECT_EQ(a.focusedField, nullptr);
         },
         [](App& a) { a.focusField(&a.searchField); }},
        {"\"?\" is only typed in the notes", kKeyOther, false, false, u"?",
         [](App& a) { EXPECT_EQ(a.sheet, kSheetNone); }},
        {"Shift+C opens the calendar in place of the notes", 'C', false, true, u"",
         [&](App& a) {
             EXPECT_TRUE(a.calOpen);
             EXPECT_FALSE(a.notesOpen);
             EXPECT_EQ(store().getSetting("ui_notes", ""), "0");
             EXPECT_EQ(a.calView, 0);
         }},
        {"W shows the week", 'W', false, false, u"",
         [&](App& a) {
             EXPECT_EQ(a.calView, 1);
             EXPECT_EQ(store().getSetting("cal.view", ""), "1");
             EXPECT_TRUE(a.calOpen);
         }},
        {"\"#\" deletes nothing in a view", kKeyOther, false, false, u"#",
         [](App& a) { EXPECT_EQ(a.rows.size(), 3u); }},
        {"\"?\" shows the shortcuts over the calendar", kKeyOther, false, false, u"?",
         [](App& a) { EXPECT_EQ(a.sheet, kSheetShortcuts); }},
        {"Esc closes the sheet; the calendar stays", kKeyEscape, false, false, u"",
         [](App& a) {
             // Esc goes to the topmost thing first: one press closes the sheet and leaves the
             // calendar under it, and only another press would reach the view.
             EXPECT_EQ(a.sheet, kSheetNone);
             EXPECT_TRUE(a.calOpen);
         }},
        {"Shift+T opens the tasks in place of the calendar", 'T', false, true, u"T",
         [](App& a) {
             EXPECT_TRUE(a.tasksOpen);
             EXPECT_FALSE(a.calOpen);
             // The T is also sent as a character here. It must not end up in a field of the view
             // that has just opened, so none may have the focus.
             EXPECT_EQ(a.focusedField, nullptr);
         }},
        {"Esc leaves the tasks for the mail", kKeyEscape, false, false, u"",
         [](App& a) { EXPECT_FALSE(a.tasksOpen || a.calOpen || a.notesOpen); }},
        {"Shift+C again", 'C', false, true, u"", [](App& a) { EXPECT_TRUE(a.calOpen); }},
        {"Shift+C once more closes it", 'C', false, true, u"",
         [&](App& a) {
             EXPECT_FALSE(a.calOpen);
             EXPECT_EQ(store().getSetting("ui_cal", ""), "0");
             // Closing the calendar keeps its layout: the week chosen with W is still set when it
             // is opened again.
             EXPECT_EQ(a.calView, 1);
         }},
        {"Shift+N twice is back in the mail", 'N', false, true, u"",
         [](App& a) { EXPECT_FALSE(a.notesOpen); }, [&](App& a) { key('N', false, true); }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.before) s.before(a);
        if (s.key != kKeyOther) key(s.key, s.ctrl, s.shift);
        if (!s.chars.empty()) type(s.chars);
        s.check(a);
        // Out of the search box again after leaving it, as a click elsewhere would.
        if (s.key == kKeyEscape || s.chars == u"/") a.focusField(nullptr);
    }
}

TEST_F(MailKeys, TheRailOpensEachViewInPlaceOfTheMailAndLightsItsButton) {
    App& a = withInbox(4);
    // Narrower than the least widths of the calendar's and the tasks' columns, so those show 252
    // and 236 instead of 200. The notes take the sidebar's width as it is, and they alone keep its
    // splitter.
    a.sidebarWidth = 200;
    paint();
    const Rect list = a.listRect;
    auto clickOn = [&](int kind) {
        const Rect r = first(kind).rect;
        mouse(MsgCode::leftDown, r.x + r.width / 2, r.y + r.height / 2);
        mouse(MsgCode::leftUp, r.x + r.width / 2, r.y + r.height / 2);
        paint();
    };
    // Whether the accent colour is painted in a rectangle.
    auto accentIn = [&](Rect r) {
        // Goes over the rectangle pixel by pixel and stops at the first one in the accent colour.
        // A lit button needs just one such pixel, an unlit one must have none.
        for (float y = r.y; y < r.y + r.height; ++y)
            for (float x = r.x; x < r.x + r.width; ++x)
                if (sameColour(at(x, y), role(Role::accent))) return true;
        return false;
    };
    EXPECT_FALSE(accentIn(first(kHotRailCalendar).rect));
    EXPECT_EQ(first(kHotRailCalendar).tooltip, u"Calendar (Shift+C)");
    struct {
        int kind;
        bool App::*open;
        std::u16string back;
        float column;  // the view's left column, never narrower than its own least width
        bool splitter;
    } views[] = {
        {kHotRailCalendar, &App::calOpen, u"Back to mail (Shift+C)", 252, false},
        {kHotRailTasks, &App::tasksOpen, u"Back to mail (Shift+T)", 236, false},
        {kHotRailNotes, &App::notesOpen, u"Back to mail (Shift+N)", 200, true},
    };
    for (const auto& v : views) {
        SCOPED_TRACE(v.kind);
        // No view is closed in between, so the second and third rounds also test going straight
        // from one view to another. The sum of the three flags shows that the view before was
        // closed.
        clickOn(v.kind);
        ASSERT_TRUE(a.*v.open);
        EXPECT_EQ(a.calOpen + a.tasksOpen + a.notesOpen, 1);
        EXPECT_EQ(a.sidebarRect.width, v.column);
        EXPECT_EQ(a.listRect.width, 0);
        EXPECT_EQ(a.paneRect.width, 0);
        EXPECT_TRUE(hotsOf(kHotMessageRow).empty());
        EXPECT_EQ(hotsOf(kHotSidebarSplitter).size(), v.splitter ? 1u : 0u);
        const HotRect lit = first(v.kind);
        EXPECT_EQ(lit.tooltip, v.back);
        EXPECT_TRUE(accentIn(lit.rect));
        EXPECT_FALSE(accentIn(first(kHotRailMail).rect));
        EXPECT_EQ(first(kHotRailMail).tooltip, u"Mail");
        keep(std::string("rail_view_") + std::to_string(v.kind));
    }
    // Its button again leaves it; so does the Mail button.
    clickOn(kHotRailNotes);
    EXPECT_FALSE(a.notesOpen);
    EXPECT_EQ(hotsOf(kHotMessageRow).size(), 4u);
    clickOn(kHotRailTasks);
    ASSERT_TRUE(a.tasksOpen);
    clickOn(kHotRailMail);
    EXPECT_FALSE(a.tasksOpen);
    EXPECT_EQ(a.listRect.width, list.width);
}

TEST_F(MailKeys, TheOpenViewAndTheCalendarsLayoutComeBackAfterUnlocking) {
    withInbox(1);
    // More than one view can be stored as open, and then one wins: notes before calendar, calendar
    // before tasks. A layout above the range is brought down to the last one ("9" gives 3), and
    // text that is no number gives 0.
    struct {
        const char *notes, *cal, *tasks, *layout;
        bool App::*open;
        int calView;
    } cases[] = {
        {"1", "1", "0", "2", &App::notesOpen, 2},
        {"0", "1", "1", "9", &App::calOpen, 3},
        {"0", "0", "1", "week", &App::tasksOpen, 0},
        {"0", "0", "0", "1", nullptr, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        store().setSetting("ui_notes", c.notes);
        store().setSetting("ui_cal", c.cal);
        store().setSetting("ui_tasks", c.tasks);
        store().setSetting("cal.view", c.layout);
        App& again = unlocked();
        EXPECT_EQ(again.calView, c.calView);
        // Compares pointers to members: just the view named by the case may be open. With nullptr
        // none of the three matches, so all of them have to be closed.
        for (bool App::*view : {&App::notesOpen, &App::calOpen, &App::tasksOpen})
            EXPECT_EQ(again.*view, view == c.open);
    }
}

// Each Esc undoes one thing, in a fixed order: first the open message gives way to the list, then
// the search is cleared, then the ticks. All three are set up beforehand, and after each press the
// next one is checked to be still there.
TEST_F(MailKeys, TheEscChainAndAltDigits) {
    App& a = withInbox(6);
    const int64_t second = addMailbox("Home", "home@example.test");
    addFolders(second, {folder("INBOX")});
    a.loadAccounts();
    a.togglePane();
    a.tickedUids = {1, 2};
    a.searchField.text = u"Subject";
    // Setting the text alone doesn't filter the list; this call stands in for the notice that
    // typing would give.
    a.onFieldChanged(&a.searchField);
    a.listShown = false;
    key(kKeyEscape);
    EXPECT_TRUE(a.listShown);
    EXPECT_EQ(a.listFilter, u"Subject");
    key(kKeyEscape);
    EXPECT_TRUE(a.listFilter.empty());
    EXPECT_FALSE(a.tickedUids.empty());
    key(kKeyEscape);
    EXPECT_TRUE(a.tickedUids.empty());

    // Alt+2: the second mailbox's inbox; Alt+3 with two mailboxes nothing.
    auto alt = [&](int k) {
        WindowMessage m;
        // Keys pressed with Alt come under this message code instead of the usual key message, so
        // they need their own sender here.
        m.code = MsgCode::sysKeyDown;
        m.key = k;
        send(m);
    };
    alt('2');
    EXPECT_EQ(a.curAccount, second);
    EXPECT_EQ(a.curFolder, "INBOX");
    alt('3');
    EXPECT_EQ(a.curAccount, second);
    alt('1');
    EXPECT_EQ(a.curAccount, id);
    // F1 with Alt comes the same way: it shows the shortcuts, and again closes them.
    alt(kKeyF1);
    EXPECT_EQ(a.sheet, kSheetShortcuts);
    alt(kKeyF1);
    EXPECT_EQ(a.sheet, kSheetNone);
}

TEST_F(MailKeys, DeletingInTheTrashAsksFirstAndCancelIsTheDefault) {
    App& a = withInbox(3);
    addRows(id, "Trash", numberedRows(4));
    a.selectFolder(id, "Trash", false);
    std::vector<MessageBoxRequest> asked;
    BoxAnswer answer = BoxAnswer::cancel;
    // The handler answers in place of a real box and holds answer by reference, so changing the
    // variable later changes the next reply without setting a new handler.
    setMessageBoxHandler([&](const MessageBoxRequest& r) {
        asked.push_back(r);
        return answer;
    });
    a.tickedUids = {1, 2, 3, 4};
    a.doDelete(id, "Trash", a.selectedUids());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].defaultAnswer, BoxAnswer::cancel);
    EXPECT_EQ(asked[0].buttons, BoxButtons::okCancel);
    // Cancelling leaves the rows and the ticks as they were, so the second doDelete() gets the
    // same four uids from selectedUids().
    EXPECT_EQ(a.rows.size(), 4u);
    answer = BoxAnswer::ok;
    a.doDelete(id, "Trash", a.selectedUids());
    EXPECT_TRUE(a.rows.empty());
    EXPECT_EQ(a.toastText, u"4 messages deleted");
    // The handler refers to local variables of this test and must be gone before they are.
    setMessageBoxHandler({});
}

TEST_F(MailKeys, DeletingTheLastRowOpensTheOneAboveAndMovingSaysWhere) {
    App& a = withInbox(5);
    a.moveListCursor(1);  // the first row: none was current
    a.moveListCursor(100000);
    ASSERT_EQ(a.curUid, 1u);
    // Uid 1 is the bottom row, so there is none below to go on to and the one above, uid 2,
    // becomes current.
    a.doDelete(id, "INBOX", {1});
    EXPECT_EQ(a.curUid, 2u);
    a.doMove(id, "INBOX", {2}, "Archive");
    EXPECT_EQ(a.toastText, u"Message moved to Archive");
    // Unlike deleting, moving the current message leaves no row current.
    EXPECT_EQ(a.curUid, 0u);
    a.doMove(id, "INBOX", {4, 5}, "INBOX");  // to where they are: nothing at all
    EXPECT_EQ(a.rows.size(), 3u);
    a.doMove(id, "INBOX", {4, 5}, "Archive");
    EXPECT_EQ(a.toastText, u"2 messages moved to Archive");
    // Of the five rows one was deleted and three were moved, so uid 3 alone is left, in the store
    // as well as on the list.
    EXPECT_TRUE(store().heads(id, "INBOX", 10, 0).size() == 1);
    // Marking read lowers the sidebar's unread count at once, once.
    a.findAccount(id)->counts["INBOX"].unseen = 1;
    // Uid 3 is unread, so the count goes from 1 to 0. The second call finds it read already and
    // must not count it again, which would give -1.
    a.doFlag(id, "INBOX", {3}, "\\Seen", true);
    EXPECT_EQ(a.findAccount(id)->counts["INBOX"].unseen, 0);
    a.doFlag(id, "INBOX", {3}, "\\Seen", true);
    EXPECT_EQ(a.findAccount(id)->counts["INBOX"].unseen, 0);
}

// The server is away: every flag change fails ("Can't connect"), and every view, the store and the
// unread count show the state from before it again, which the server never left.
TEST_F(MailKeys, AFlagChangeThatFailsShowsTheStoredStateAgain) {
    App& a = withInbox(6);
    // Uid 2 starts out flagged, so that clearing its flag below is a real change with something to
    // put back.
    store().setFlags(id, "INBOX", 2, true, true, false, false);
    FolderState counts = store().folderState(id, "INBOX");
    counts.unseen = 2;  // uids 3 and 6
    // The count is saved and then loaded like any other, so that the 2 put back after the failure
    // can be compared with a known start.
    store().saveFolderState(id, "INBOX", counts);
    a.reloadList();
    a.loadCounts(id);
    const int64_t unread = a.findAccount(id)->counts["INBOX"].unseen;
    ASSERT_EQ(unread, 2);
    a.openMessage(3);  // unread; its body fails to load but the pane shows its row
    ASSERT_EQ(a.paneReader.uid, 3u);
    // Looks the row up anew on each call and returns a copy, because a reload replaces the rows
    // while the test is waiting.
    auto row = [&](uint64_t uid) {
        for (const MsgHead& h : a.rows)
            if (h.uid == uid) return h;
        ADD_FAILURE() << "no row " << uid;
        return MsgHead{};
    };
    auto stored = [&](uint64_t uid) {
        for (const StoredFlags& f : store().storedFlags(id, "INBOX"))
            if (f.uid == uid) return f;
        ADD_FAILURE() << "not stored " << uid;
        return StoredFlags{};
    };
    // Only uid 3 changes here, so the count drops by one, from 2 to 1. The failure may undo only
    // what the call changed: uid 3 becomes unread again, while uid 1 has to stay read.
    a.doFlag(id, "INBOX", {3, 1}, "\\Seen", true);  // 1 was read already
    a.doFlag(id, "INBOX", {2}, "\\Flagged", false);
    EXPECT_TRUE(row(3).seen);
    EXPECT_TRUE(a.paneReader.head.seen);
    EXPECT_FALSE(row(2).flagged);
    EXPECT_EQ(a.findAccount(id)->counts["INBOX"].unseen, unread - 1);
    // The two changes fail one after the other, so the wait is for both rows to be back and not
    // just for the first warning.
    pumpUi(10000, [&] { return !row(3).seen && row(2).flagged; });
    EXPECT_TRUE(a.toastWarning);
    EXPECT_NE(a.toastText.find(u"Can't connect"), std::u16string::npos) << toUtf8(a.toastText);
    EXPECT_FALSE(row(3).seen);
    EXPECT_TRUE(row(1).seen);
    EXPECT_TRUE(row(2).flagged);
    EXPECT_FALSE(a.paneReader.head.seen);
    EXPECT_FALSE(stored(3).seen);
    EXPECT_TRUE(stored(1).seen);
    EXPECT_TRUE(stored(2).flagged);
    EXPECT_EQ(a.findAccount(id)->counts["INBOX"].unseen, unread);

    // A row the user has left by the time the failure comes back is put back in the store alone.
    a.doFlag(id, "INBOX", {5}, "\\Flagged", true);
    EXPECT_TRUE(stored(5).flagged);
    // With another folder on show there is no row left to correct, and the failure has to find uid
    // 5 by its mailbox and folder in the store.
    a.selectFolder(id, "Archive", false);
    pumpUi(10000, [&] { return !stored(5).flagged; });
    EXPECT_FALSE(stored(5).flagged);
}

TEST_F(MailKeys, SpamWithoutASpamFolderSaysSo) {
    App& a = withInbox(2);
    // The fixture's own mailbox has a Junk folder, so a second one with nothing but an inbox is
    // needed to get here. The rows must stay: without a target nothing may be taken off the list.
    const int64_t bare = addMailbox("Bare", "bare@example.test");
    addFolders(bare, {folder("INBOX")});
    addRows(bare, "INBOX", numberedRows(2));
    a.loadAccounts();
    a.selectFolder(bare, "INBOX", false);
    a.toggleSpam(bare, "INBOX", {1});
    EXPECT_EQ(a.toastText, u"This mailbox has no Spam folder");
    EXPECT_TRUE(a.toastWarning);
    EXPECT_EQ(a.rows.size(), 2u);
}

}  // namespace
}  // namespace kivo
