// The calendar view on a headless main window painting into a picture, over the seeded calendar at its
// fixed "now" in Berlin: what each layout lists and registers, today's pill and the now line in their
// colours, the sidebar's tasks and "Coming up", and the data version that alone makes the view read the
// store again.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "app/theme_presets.h"
#include "calendar/calendar_clock.h"
#include "calendar/calendar_days.h"
#include "tests/app/app_fixture.h"
#include "tests/views/calendar/seeded_calendar.h"
#include "ui/wide_text.h"
#include "views/calendar/cal_navigation.h"
#include "views/calendar/cal_texts.h"

namespace kivo {
namespace {

using test::rgbOf;
using test::sameColour;

class CalendarView : public test::AppTest {
protected:
    CalendarView() { test::seedCalendar(store()); }

    App& calendar(int view) {
        App& a = start(1280, 800);
        a.afterUnlock();
        a.showCalendarAt(0, view);
        paint();
        return a;
    }
    // A day's number (22 high) or "+N more" line (18 high) in the month grid.
    HotRect showDay(int64_t day, float height) const {
        for (const HotRect& h : hotsOf(kHotCalShowDay))
            if (h.id == day && h.rect.height == height) return h;
        ADD_FAILURE() << "no region for day " << day;
        return {};
    }
    static int64_t day(int m, int d) { return makeLocalTime(2026, m, d, 0, 0, 0); }
    // The month layout on a window of 1280 by 800 DIPs at `scale` device pixels to the DIP.
    App& scaledCalendar(int scale) {
        app.reset();
        app = std::make_unique<App>(store());
        EXPECT_NE(createHeadlessWindow(app.get(), 1280 * scale, 800 * scale, 96 * scale), 0u);
        app->canvas.useImage(1280 * scale, 800 * scale, 96.0f * scale);
        pixelScale = scale;
        app->afterUnlock();
        app->showCalendarAt(0, kCalMonth);
        return *app;
    }
    // Whether a frame, drawn from what is kept, has the pixels of one drawn all afresh after it (a frame
    // that records its marks draws everything itself).
    bool paintsAsFresh() {
        auto pixels = [&] {
            std::vector<std::uint32_t> out;
            out.reserve(size_t(1280 * 800 * pixelScale * pixelScale));
            for (int y = 0; y < 800 * pixelScale; ++y)
                for (int x = 0; x < 1280 * pixelScale; ++x) out.push_back(app->canvas.pixel(x, y));
            return out;
        };
        paint();
        const std::vector<std::uint32_t> kept = pixels();
        std::vector<DrawnMark> marks;
        app->canvas.recordMarks(&marks);
        paint();
        app->canvas.recordMarks(nullptr);
        return kept == pixels();
    }
    std::vector<std::string> titlesOn(const std::vector<Occurrence>& items, int64_t from) const {
        std::vector<std::string> out;
        for (const Occurrence& o : items)
            if (o.overlaps(from, localDayShift(from, 1))) out.push_back(o.title);
        return out;
    }

    test::SeededTime seeded;
    int pixelScale = 1;
};

TEST_F(CalendarView, TheMonthShowsTheSeriesWithItsChangesAndTodaysPill) {
    App& a = calendar(kCalMonth);
    EXPECT_TRUE(a.calOpen);
    EXPECT_EQ(a.calAnchor, day(10, 14));
    EXPECT_EQ(a.rangeFrom, day(9, 27));
    EXPECT_EQ(a.rangeTo, day(11, 8));
    // The series: left out on the 13th, moved on the 15th, as usual on the 14th.
    using V = std::vector<std::string>;
    EXPECT_EQ(titlesOn(a.calItems, day(10, 13)), (V{"Send invoices"}));
    EXPECT_EQ(titlesOn(a.calItems, day(10, 14)),
              (V{"Buy milk", "Design review", "Standup", "File taxes", "Call the bank"}));
    EXPECT_EQ(titlesOn(a.calItems, day(10, 15)), (V{"Standup (moved)", "Night deploy"}));
    EXPECT_EQ(titlesOn(a.calItems, day(10, 16)), (V{"Night deploy", "Standup", "Budget sync"}));

    // Today's pill in the accent, its number in on-accent; another day's pill in the view's background.
    const HotRect today = showDay(day(10, 14), 22), other = showDay(day(10, 15), 22);
    EXPECT_TRUE(sameColour(at(today.rect.x + 2, today.rect.y + 11), role(Role::accent)));
    EXPECT_TRUE(sameColour(at(other.rect.x + 2, other.rect.y + 11), role(Role::background)));
    EXPECT_EQ(today.tooltip, u"Show the day");

    // Six meetings on the 8th: the cell holds four rows, so three chips and "+3 more".
    int chips = 0;
    const HotRect more = showDay(day(10, 8), 18);
    for (const HotRect& h : hotsOf(kHotCalItem))
        if (h.rect.x < more.rect.x && more.rect.x - h.rect.x < 3 && h.rect.y < more.rect.y &&
            more.rect.y - h.rect.y <= 60)
            ++chips;
    EXPECT_EQ(chips, 3);
    // The chip under the pointer (the 14th's second, after the all-day task) has its title and time as
    // its tooltip.
    a.trackMouse(today.rect.x + 40, today.rect.y - 5 + 30 + 20 + 9);
    paint();
    ASSERT_GE(a.hovered, 0);
    EXPECT_EQ(a.hots[size_t(a.hovered)].kind, kHotCalItem);
    EXPECT_EQ(a.hots[size_t(a.hovered)].tooltip,
              u"Design review\nWednesday, October 14 \u00b7 9:00 AM \u2013 10:00 AM");
    // Every task check box is registered after every item, with its state.
    size_t lastItem = 0, firstCheck = a.hots.size();
    for (size_t i = 0; i < a.hots.size(); ++i) {
        const HotRect& h = a.hots[i];
        if (h.rect.x < a.sidebarRect.width) continue;
        if (h.kind == kHotCalItem) lastItem = i;
        if (h.kind == kHotTaskCheck) firstCheck = std::min(firstCheck, i);
    }
    EXPECT_LT(lastItem, firstCheck);
    EXPECT_LT(firstCheck, a.hots.size());
    a.canvas.savePng("calendar_month_headless.png");
}

TEST_F(CalendarView, TheSidebarListsDueTasksAndWhatIsComingUp) {
    App& a = calendar(kCalMonth);
    // Overdue first, then due today; the done one and the later one are left out.
    ASSERT_EQ(a.dueTasks.size(), 3u);
    EXPECT_EQ(a.dueTasks[0].title, "Send invoices");
    EXPECT_EQ(a.dueTaskStates[0], 1);
    EXPECT_EQ(a.dueTasks[1].title, "Buy milk");
    EXPECT_EQ(a.dueTasks[2].title, "Call the bank");
    EXPECT_EQ(hotsOf(kHotTaskRow).size(), 3u);
    // "Coming up" leaves out what has ended and the tasks.
    ASSERT_FALSE(a.comingUp.empty());
    EXPECT_EQ(a.comingUp.front().title, "Standup (moved)");
    for (const Occurrence& o : a.comingUp) EXPECT_FALSE(o.isTask) << o.title;
    // The mini month: a dot under a day with items (the overnight deploy's second day), none under an
    // empty Saturday.
    HotRect busy, empty;
    for (const HotRect& h : hotsOf(kHotMiniDay)) {
        if (h.id == day(10, 16)) busy = h;
        if (h.id == day(10, 17)) empty = h;
    }
    const unsigned dot = at(busy.rect.x + busy.rect.width / 2, busy.rect.y + 27);
    EXPECT_TRUE(sameColour(dot, role(Role::accent)));
    const unsigned none = at(empty.rect.x + empty.rect.width / 2, empty.rect.y + 27);
    EXPECT_TRUE(sameColour(none, role(Role::sidebar)));
    // The rail's calendar button is lit and leads back.
    const std::vector<HotRect> rail = hotsOf(kHotRailCalendar);
    ASSERT_EQ(rail.size(), 1u);
    EXPECT_EQ(rail[0].tooltip, u"Back to mail (Shift+C)");
    EXPECT_EQ(hotsOf(kHotCalBack).at(0).tooltip, u"Back to mail (Shift+C)");
}

TEST_F(CalendarView, TheWeekScrollsToTwoHoursBeforeNowAndDrawsTheNowLine) {
    App& a = calendar(kCalWeek);
    EXPECT_EQ(a.rangeFrom, day(10, 11));
    // 10:20 less two hours, at 48 px an hour.
    EXPECT_FLOAT_EQ(a.gridScroll, 48 * (10 + 20 / 60.0f - 2));
    const float o = (a.gridRect.width - 62 - 12) / 7;
    const float left = a.gridRect.x + 62 + 3 * o;  // Wednesday
    const float top = a.gridRect.y - a.gridScroll + 6;
    const float y = top + (10 + 20 / 60.0f) * 48;
    EXPECT_TRUE(sameColour(at(left + o - 4, y), role(Role::accent)));
    // The done task's check box says so.
    int done = 0;
    for (const HotRect& h : hotsOf(kHotTaskCheck))
        if (h.index == 1) {
            ++done;
            EXPECT_EQ(h.tooltip, u"Mark not done");
        }
    EXPECT_EQ(done, 1);
    // A future week scrolls to an hour before its first timed item, or to 07:30.
    a.calStep(1);
    a.showCalendarAt(0, kCalWeek);
    paint();
    EXPECT_FLOAT_EQ(a.gridScroll, 7.5f * 48);  // the Standup at 9:30 is later than 07:30 + 1 h
    a.canvas.savePng("calendar_week_headless.png");
}

// In the week and the day, a repeating event's title ends before its repeat mark.
TEST_F(CalendarView, ARepeatingEventsTitleStopsBeforeItsRepeatMark) {
    CalEvent review =
        test::seededItem("Weekly architecture review with the platform team",
                         makeLocalTime(2026, 10, 14, 11, 0, 0), makeLocalTime(2026, 10, 14, 12, 0, 0));
    review.rrule = "FREQ=WEEKLY";
    store().saveEvent(review);
    for (int view : {kCalWeek, kCalDay}) {
        App& a = calendar(view);
        std::vector<DrawnMark> marks;
        a.canvas.recordMarks(&marks);
        paint();
        a.canvas.recordMarks(nullptr);
        const DrawnMark* title = nullptr;
        for (const DrawnMark& m : marks)
            if (m.text.rfind(u"Weekly architecture", 0) == 0) title = &m;
        ASSERT_NE(title, nullptr) << view;
        int marksBeside = 0;
        for (const DrawnMark& m : marks) {
            if (m.text != u"repeat" || m.box.y > title->box.y + title->box.height ||
                m.box.y + m.box.height < title->box.y || m.box.x < title->box.x)
                continue;
            ++marksBeside;
            EXPECT_LE(title->box.x + title->box.width, m.box.x) << view;
        }
        EXPECT_EQ(marksBeside, 1) << view;
    }
}

TEST_F(CalendarView, TheStoreIsReadAgainOnlyWhenTheVersionMoves) {
    App& a = calendar(kCalDay);
    const uint64_t version = a.calendarTick;
    EXPECT_EQ(a.calLoadedVersion, version);
    // An event stored behind the view's back is not seen by a paint or a step...
    CalEvent e = test::seededItem("Late addition", makeLocalTime(2026, 10, 14, 18, 0, 0),
                                  makeLocalTime(2026, 10, 14, 19, 0, 0));
    store().saveEvent(e);
    paint();
    a.calStep(1);
    a.calStep(-1);
    paint();
    EXPECT_EQ(a.calendarTick, version);
    EXPECT_EQ(titlesOn(a.calItems, day(10, 14)).size(), 5u);
    // ...until the 30-second tick moves the version: the next paint reads the store.
    a.onTimer(kReminderTimer);
    EXPECT_EQ(a.calendarTick, version + 1);
    EXPECT_NE(a.calLoadedVersion, a.calendarTick);
    paint();
    EXPECT_EQ(a.calLoadedVersion, a.calendarTick);
    EXPECT_EQ(titlesOn(a.calItems, day(10, 14)).size(), 6u);
    // A change made in the program moves it at once.
    e.deleted = true;
    store().saveEvent(e);
    a.calendarChanged();
    EXPECT_EQ(a.calendarTick, version + 2);
    EXPECT_EQ(titlesOn(a.calItems, day(10, 14)).size(), 5u);
    // Closed, the tick leaves the version alone.
    a.closeCalendar();
    a.onTimer(kReminderTimer);
    EXPECT_EQ(a.calendarTick, version + 2);
}

TEST_F(CalendarView, TheWeekStartChosenInSettingsLaysTheOpenCalendarOutAgain) {
    App& a = calendar(kCalWeek);
    EXPECT_EQ(a.rangeFrom, day(10, 11));
    a.openSettings(3);
    paint();
    const std::vector<HotRect> row = hotsOf(147);  // "Weeks start on"
    ASSERT_EQ(row.size(), 1u);
    a.click(row[0]);
    EXPECT_EQ(store().getSetting("cal.weekStart", ""), "1");
    EXPECT_EQ(a.rangeFrom, day(10, 12));
    a.click(row[0]);
    EXPECT_EQ(a.rangeFrom, day(10, 11));
}

TEST_F(CalendarView, TheGreyThemeShowsTheCalendarOnAnInsetCard) {
    std::vector<Theme> themes = themePresets();
    int grey = 0;
    for (size_t i = 0; i < themes.size(); ++i)
        if (themes[i].id == "grey") grey = int(i);
    App& a = calendar(kCalAgenda);
    a.setTheme(grey);
    paint();
    const float s = a.sidebarRect.width;
    EXPECT_TRUE(sameColour(at(s + 3, 300), role(Role::sidebar)));
    EXPECT_TRUE(sameColour(at(s + 30, 300), role(Role::background)));
    // The agenda starts today and lists the invitation's answer.
    EXPECT_EQ(a.rangeFrom, day(10, 14));
    EXPECT_EQ(a.gridScroll, 0);
    a.canvas.savePng("calendar_agenda_grey_headless.png");
}

// The grid, the items over it and the left column are kept from frame to frame; every frame still comes out
// as drawing it all afresh does (a frame that records its marks draws everything itself), through hovering
// an item, a day's number or a day of the mini month, the layouts, a step, a scroll, the mini month's next
// month, a new event and a change of theme, at scale 1 and 2.
TEST_F(CalendarView, TheKeptGridDrawsWhatAFreshFrameDraws) {
    std::vector<Theme> themes = themePresets();
    int grey = 0;
    for (size_t i = 0; i < themes.size(); ++i)
        if (themes[i].id == "grey") grey = int(i);
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        App& a = scaledCalendar(scale);
        auto sameAsFresh = [&](const char* what) { EXPECT_TRUE(paintsAsFresh()) << what; };
        // At scale 2 the first three, each a new picture.
        const std::vector<std::pair<const char*, std::function<void()>>> steps = {
            {"month", [] {}},
            {"week", [&] { a.showCalendarAt(0, kCalWeek); }},
            {"grey", [&] { a.setTheme(grey); }},
            {"a day's head under the pointer",
             [&] {
                 const HotRect head = showDay(day(10, 15), 50);
                 a.trackMouse(head.rect.x + 10, head.rect.y + 30);
             }},
            {"the grid scrolled", [&] { a.gridScroll += 100; }},
            {"an item under the pointer",
             [&] {
                 const HotRect item = hotsOf(kHotCalItem).at(0);
                 a.trackMouse(item.rect.x + 4, item.rect.y + 4);
             }},
            {"the next week", [&] { a.calStep(1); }},
            {"day", [&] { a.showCalendarAt(0, kCalDay); }},
            {"month again", [&] { a.showCalendarAt(day(10, 14), kCalMonth); }},
            {"a day's number under the pointer",
             [&] {
                 const HotRect number = showDay(day(10, 15), 22);
                 a.trackMouse(number.rect.x + 4, number.rect.y + number.rect.height / 2);
             }},
            {"a day of the mini month under the pointer",
             [&] {
                 const HotRect cell = hotsOf(kHotMiniDay).at(20);
                 a.trackMouse(cell.rect.x + 4, cell.rect.y + 4);
             }},
            {"the mini month's next month", [&] { a.click(hotsOf(kHotMiniNext).at(0)); }},
            {"a new event",
             [&] {
                 CalEvent e = test::seededItem("Late addition", makeLocalTime(2026, 10, 15, 18, 0, 0),
                                               makeLocalTime(2026, 10, 15, 19, 0, 0));
                 store().saveEvent(e);
                 a.calendarChanged();
             }},
            {"the pointer gone", [&] { a.trackMouse(2, 2); }},
        };
        for (size_t i = 0; i < (scale == 1 ? steps.size() : 3); ++i) {
            steps[i].second();
            sameAsFresh(steps[i].first);
        }
        a.setTheme(0);
    }
}

// The pointer moving from item to item changes only what it leaves and what it meets, yet every frame comes
// out as drawing it all afresh does: the first, a middle and the last item of the month and of the week
// (all-day and timed), a task's check box, the month's "+N more" line, back onto an item and off them all,
// at scale 1 and 2.
TEST_F(CalendarView, ThePointerMovingOverItemsDrawsWhatAFreshFrameDraws) {
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        App& a = scaledCalendar(scale);
        for (int view : {kCalMonth, kCalWeek}) {
            SCOPED_TRACE(view);
            a.showCalendarAt(day(10, 14), view);
            paint();
            const std::vector<HotRect> items = hotsOf(kHotCalItem);
            const std::vector<HotRect> checks = hotsOf(kHotTaskCheck);
            ASSERT_GE(items.size(), 3u);
            ASSERT_FALSE(checks.empty());
            std::vector<Rect> targets = {items.front().rect, items[items.size() / 2].rect, items.back().rect,
                                         checks.front().rect};
            if (view == kCalMonth) targets.push_back(showDay(day(10, 8), 18).rect);
            for (const Rect& r : targets) {
                a.trackMouse(r.x + 4, r.y + 4);
                EXPECT_TRUE(paintsAsFresh()) << r.x << "," << r.y;
            }
            // Back onto an item, and off the items.
            a.trackMouse(items[1].rect.x + 4, items[1].rect.y + 4);
            EXPECT_TRUE(paintsAsFresh());
            a.trackMouse(2, 2);
            EXPECT_TRUE(paintsAsFresh());
        }
    }
}

// At the window's smallest size the toolbar's title is shown whole (the switcher shows the layouts' keys,
// the title may be smaller, the day's is the short one) and nothing of the sidebar's lists runs into the
// rail below them.
TEST_F(CalendarView, AtTheSmallestWindowTheTitleStaysWholeAndTheListsKeepOffTheRail) {
    App& a = start(760, 480);
    a.afterUnlock();
    const std::pair<int, std::u16string> titles[] = {{kCalMonth, u"October 2026"},
                                                     {kCalWeek, u"Oct 11 \u2013 17, 2026"},
                                                     {kCalDay, u"Wed, Oct 14"},
                                                     {kCalAgenda, u"Upcoming"}};
    for (const auto& [view, title] : titles) {
        a.showCalendarAt(0, view);
        std::vector<DrawnMark> marks;
        a.canvas.recordMarks(&marks);
        paint();
        a.canvas.recordMarks(nullptr);
        const float whole = a.canvas.measureText(title, a.bodyFont(13, 700));
        float drawn = 0;
        for (const DrawnMark& m : marks)
            if (m.text == title) drawn = m.box.width;
        EXPECT_GE(drawn, whole - 1) << toUtf8(title);
        const float railTop = 480 - 56;
        for (const DrawnMark& m : marks)
            if (m.box.x < a.sidebarRect.width && m.box.y < railTop) {
                EXPECT_LE(m.box.y + m.box.height, railTop + 0.5f) << toUtf8(m.text);
            }
    }
}

}  // namespace
}  // namespace kivo
