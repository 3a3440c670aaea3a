// A new event on a real window (under Xvfb), made as a person makes it: a click at a half hour of the week
// grid opens the editor there; the title, "fri" and "2pm" are typed, Enter saves, and the event's chip
// appears on Friday. The editor and the week after it are photographed.

#include <gtest/gtest.h>

#include <string>

#include "tests/ui/desktop.h"
#include "tests/views/calendar_window_fixture.h"
#include "ui/wide_text.h"
#include "views/cal_navigation.h"

namespace kivo {
namespace {

using test::screenshot;
using test::xdo;

class EventWindow : public test::CalendarWindowTest {
protected:
    static std::string at(float x, float y) { return std::to_string(int(x)) + " " + std::to_string(int(y)); }
};

TEST_F(EventWindow, AClickATitleFriAndTwoPmMakeAnEvent) {
    ASSERT_TRUE(initUi()) << "needs an X server";
    App& a = open();
    // Without a mailbox the mailbox form opens first.
    ASSERT_EQ(xdo("key Escape"), 0);
    ASSERT_TRUE(settle([&] { return a.sheet == kSheetNone; }));
    ASSERT_EQ(xdo("key shift+c"), 0);
    ASSERT_TRUE(settle([&] { return a.calOpen; }));
    ASSERT_EQ(xdo("key w"), 0);
    ASSERT_TRUE(settle([&] { return a.calView == kCalWeek && a.gridScroll >= 0; }));

    // Thursday's column at 11:30 AM (slot 23), by the grid's hour height and scroll.
    const int64_t thursday = makeLocalTime(2026, 10, 15, 0, 0, 0);
    HotRect column;
    for (const HotRect& h : a.hots)
        if (h.kind == kHotCalEmpty && h.index == 0 && h.id == thursday) column = h;
    ASSERT_GT(column.rect.height, 0);
    const float y = column.rect.y - a.gridScroll + 23.5f * a.hourHeight / 2;
    ASSERT_EQ(xdo("mousemove " + at(column.rect.x + 20, y) + " click 1"), 0);
    ASSERT_TRUE(settle([&] { return a.sheet == kSheetEventEditor; }));
    EXPECT_EQ(a.editor.event.start, makeLocalTime(2026, 10, 15, 11, 30, 0));
    EXPECT_EQ(a.editor.startTime.text, u"11:30 AM");

    // Title, Tab, "fri", Tab, "2pm", then Enter.
    ASSERT_EQ(xdo("type --delay 20 'Lunch with Ann'"), 0);
    ASSERT_TRUE(settle([&] { return a.editor.title.text == u"Lunch with Ann"; }));
    ASSERT_EQ(xdo("key Tab"), 0);
    ASSERT_TRUE(settle([&] { return a.focusedField == &a.editor.startDate; }));
    ASSERT_EQ(xdo("type --delay 20 fri"), 0);
    ASSERT_TRUE(settle([&] { return a.editor.startDate.text == u"fri"; }));
    ASSERT_EQ(xdo("key Tab"), 0);
    ASSERT_TRUE(settle([&] { return a.focusedField == &a.editor.startTime; }));
    ASSERT_EQ(xdo("type --delay 20 2pm"), 0);
    ASSERT_TRUE(settle([&] { return a.editor.startTime.text == u"2pm"; }));
    screenshot("event_editor_typed.png");
    ASSERT_EQ(xdo("key Return"), 0);
    ASSERT_TRUE(settle([&] { return a.sheet == kSheetNone; })) << toUtf8(a.editor.error);

    CalEvent saved;
    for (const CalEvent& e : store->events(false))
        if (e.title == "Lunch with Ann") saved = e;
    ASSERT_FALSE(saved.sid.empty());
    EXPECT_EQ(saved.start, makeLocalTime(2026, 10, 16, 14, 0, 0));
    // The chip is on the week's Friday.
    auto chipShown = [&] {
        for (const HotRect& h : a.hots)
            if (h.kind == kHotCalItem && h.key == saved.sid) return true;
        return false;
    };
    EXPECT_TRUE(settle(chipShown));
    EXPECT_EQ(a.toastText, u"Saved");
    screenshot("event_saved_week.png");
}

}  // namespace
}  // namespace kivo
