// The calendar on a real window (under Xvfb) over the seeded calendar at its fixed "now" in Berlin, driven
// like a person would: the rail opens it, M, W, D, A, T, Left, Right and Esc change its layout and title,
// clicks at the places the window registered (a mini-month day, "+N more", a day number) land on that day,
// and the layout and the week start come back after a restart. Each screen is photographed (month, the
// week with the now line, a day, the agenda, the grey theme, the week from December 28 to January 3). The
// tasks view is typed into and clicked on the same way.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unicode/locid.h>

#include <functional>
#include <memory>

#include "app/app.h"
#include "app/pin/pin_lock.h"
#include "app/theme_presets.h"
#include "calendar/calendar_clock.h"
#include "calendar/task_state.h"
#include "platform/ui_thread.h"
#include "store/store.h"
#include "tests/support/scoped_tz.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/desktop.h"
#include "tests/views/calendar/calendar_window_fixture.h"
#include "ui/wide_text.h"
#include "views/calendar/cal_navigation.h"
#include "views/calendar/cal_texts.h"

namespace kivo {
namespace {

using test::screenshot;
using test::xdo;

class CalendarWindow : public test::CalendarWindowTest {
protected:
    std::u16string title() const {
        return calendarTitle(app->calView, app->calAnchor, app->rangeFrom, app->rangeTo);
    }
    // Presses a key on the desktop and waits for the title it leads to.
    void press(const std::string& key, const std::u16string& expected) {
        ASSERT_EQ(xdo("key " + key), 0);
        EXPECT_TRUE(settle([&] { return title() == expected; })) << key << " gave " << toUtf8(title());
    }
    // Clicks, through the desktop, the middle of the region of that kind (and day, and height when given).
    void clickOn(int kind, int64_t id = 0, float height = 0, const std::string& key = "", int index = -1) {
        for (const HotRect& h : app->hots) {
            if (h.kind != kind || (id != 0 && h.id != id) || (height != 0 && h.rect.height != height) ||
                (!key.empty() && h.key != key) || (index >= 0 && h.index != index))
                continue;
            ASSERT_EQ(xdo("mousemove " + std::to_string(int(h.rect.x + h.rect.width / 2)) + " " +
                          std::to_string(int(h.rect.y + h.rect.height / 2)) + " click 1"),
                      0);
            return;
        }
        FAIL() << "no region of kind " << kind << " for " << id;
    }
    static int64_t day(int y, int m, int d) { return makeLocalTime(y, m, d, 0, 0, 0); }
};

TEST_F(CalendarWindow, KeysClicksAndARestart) {
    ASSERT_TRUE(initUi()) << "needs an X server";
    App& a = open();
    // Without a mailbox the mailbox form opens; Esc closes it, and the rail's button opens the calendar.
    ASSERT_EQ(xdo("key Escape"), 0);
    ASSERT_TRUE(settle([&] { return a.sheet == kSheetNone; }));
    clickOn(kHotRailCalendar);
    ASSERT_TRUE(settle([&] { return a.calOpen; }));
    EXPECT_EQ(title(), u"October 2026");
    EXPECT_EQ(store->getSetting("ui_cal", ""), "1");
    screenshot("calendar_month.png");

    press("w", u"Oct 11 \u2013 17, 2026");
    EXPECT_EQ(store->getSetting("cal.view", ""), "1");
    EXPECT_FLOAT_EQ(a.gridScroll, 48 * (10 + 20 / 60.0f - 2));
    screenshot("calendar_week_now.png");
    press("Right", u"Oct 18 \u2013 24, 2026");
    press("Left", u"Oct 11 \u2013 17, 2026");
    press("d", u"Wednesday, October 14");
    screenshot("calendar_day.png");
    press("Left", u"Tuesday, October 13");
    press("a", u"From Oct 13, 2026");
    press("t", u"Upcoming");
    EXPECT_EQ(a.calView, kCalAgenda);
    screenshot("calendar_agenda.png");
    press("Right", u"From Nov 13, 2026");
    press("m", u"November 2026");
    press("Left", u"October 2026");
    ASSERT_EQ(xdo("key Escape"), 0);
    EXPECT_TRUE(settle([&] { return !a.calOpen; }));
    EXPECT_EQ(store->getSetting("ui_cal", ""), "0");
    ASSERT_EQ(xdo("key shift+c"), 0);
    ASSERT_TRUE(settle([&] { return a.calOpen; }));

    // The mini month steps on its own, and one of its days moves the whole view there.
    clickOn(kHotMiniNext);
    EXPECT_TRUE(settle([&] { return a.miniMonth == 11; }));
    EXPECT_EQ(title(), u"October 2026");
    clickOn(kHotMiniDay, day(2026, 11, 20));
    EXPECT_TRUE(settle([&] { return a.calAnchor == day(2026, 11, 20); }));
    EXPECT_EQ(title(), u"November 2026");
    press("Left", u"October 2026");
    // "+3 more" under the six meetings of the 8th, then a day's number, each shows that day.
    clickOn(kHotCalShowDay, day(2026, 10, 8), 18);
    EXPECT_TRUE(settle([&] { return title() == u"Thursday, October 8"; }));
    EXPECT_EQ(a.calView, kCalDay);
    press("m", u"October 2026");
    clickOn(kHotCalShowDay, day(2026, 10, 27), 22);
    EXPECT_TRUE(settle([&] { return title() == u"Tuesday, October 27"; }));

    // Weeks starting on Monday: the week of New Year names both months and the second year.
    store->setSetting("cal.weekStart", "1");
    press("w", u"Oct 26 \u2013 Nov 1, 2026");
    for (int i = 0; i < 8; ++i) ASSERT_EQ(xdo("key Right"), 0);
    press("Right", u"Dec 28 \u2013 Jan 3, 2027");
    screenshot("calendar_week_new_year.png");

    // The grey theme.
    const std::vector<Theme> themes = themePresets();
    for (size_t i = 0; i < themes.size(); ++i)
        if (themes[i].id == "grey") a.setTheme(int(i));
    press("m", u"December 2026");
    screenshot("calendar_month_grey.png");

    // A restart comes back to the calendar, in its layout, with weeks from Monday.
    press("w", u"Dec 28 \u2013 Jan 3, 2027");
    App& again = open();
    EXPECT_TRUE(again.calOpen);
    EXPECT_EQ(again.calView, kCalWeek);
    EXPECT_EQ(title(), u"Oct 12 \u2013 18, 2026");
}

// The tasks view typed into and clicked on the desktop: Shift+T opens it, A goes to the quick-add field
// without typing itself, Return adds what was typed (under No date), a click on a ring ticks that task done
// and a click on a filter shows Done. To do with its four groups, the badges and Done are photographed.
TEST_F(CalendarWindow, TasksAddedAndTickedOnTheDesktop) {
    ASSERT_TRUE(initUi()) << "needs an X server";
    App& a = open();
    ASSERT_EQ(xdo("key Escape"), 0);
    ASSERT_TRUE(settle([&] { return a.sheet == kSheetNone; }));
    ASSERT_EQ(xdo("key shift+t"), 0);
    ASSERT_TRUE(settle([&] { return a.tasksOpen; }));
    ASSERT_EQ(xdo("key a"), 0);
    ASSERT_TRUE(settle([&] { return a.focusedField == &a.quickAdd; }));
    ASSERT_EQ(xdo("type --delay 20 'Buy stamps'"), 0);
    ASSERT_TRUE(settle([&] { return a.quickAdd.text == u"Buy stamps"; }));
    ASSERT_EQ(xdo("key Return"), 0);
    ASSERT_TRUE(settle([&] { return a.tasksInState(kTasksNoDate).size() == 1; }));
    EXPECT_EQ(a.tasksInState(kTasksNoDate)[0]->title, "Buy stamps");
    screenshot("tasks_to_do.png");

    // The ring of the overdue task.
    std::string sid;
    for (const HotRect& h : a.hots)
        if (h.kind == kHotTaskCheck && store->event(h.key)->title == "Send invoices") sid = h.key;
    ASSERT_FALSE(sid.empty());
    clickOn(kHotTaskCheck, 0, 0, sid);
    ASSERT_TRUE(settle([&] { return store->event(sid)->done != 0; }));
    EXPECT_EQ(a.toastText, u"Done: Send invoices");
    clickOn(kHotTaskFilter, 0, 0, "", kTasksDone);
    ASSERT_TRUE(settle([&] { return a.taskFilter == kTasksDone; }));
    screenshot("tasks_done.png");
}

}  // namespace
}  // namespace kivo
