// Stepping the calendar, the days each layout shows for Sunday and Monday weeks, and "Coming up", in two
// zones with daylight saving.

#include "views/calendar/cal_navigation.h"

#include "calendar/calendar_days.h"
#include "core/date_time.h"
#include "tests/views/calendar/cal_zone_test.h"

namespace kivo {
namespace {

using test::CalZoneTest;

// Runs the calendar's stepping, range and "Coming up" functions over fixed dates, once in each
// time zone the suite is given. The tables write dates as yyyymmdd numbers: a test turns one into
// a local midnight with local(), passes it to the function, and packs the result again with
// dateOf() to compare. The base class sets the zone before a test body runs, so one table has to
// hold in both zones, whichever day their clocks change.
class CalNavigation : public CalZoneTest {
protected:
    // A local midnight as year * 10000 + month * 100 + day (checked to be a midnight).
    int dateOf(int64_t t) {
        const CivilTime c = localDateTime(t);
        // A spring change makes a day of 23 hours, so adding a flat 86400 seconds to its midnight
        // gives 01:00 on the right date. The date alone would pass; this check would not.
        EXPECT_EQ(c.hour * 60 + c.minute, 0) << GetParam() << " " << t;
        return c.year * 10000 + c.month * 100 + c.day;
    }
};

TEST_P(CalNavigation, StepsOfEachLayout) {
    // Month steps clamp to the target month's last day: January 31 becomes February 28, or 29 in
    // 2028, and 25 months after October 31, 2026 is November 30, 2028. An agenda step is 30 days.
    // The week rows cross Berlin's change on October 25 and New York's on November 1.
    struct {
        int view;
        int from;  // yyyymmdd
        int n;
        int to;
    } cases[] = {
        {kCalMonth, 20260131, 1, 20260228},   {kCalMonth, 20280131, 1, 20280229},
        {kCalMonth, 20260331, -1, 20260228},  {kCalMonth, 20261215, 1, 20270115},
        {kCalMonth, 20270115, -1, 20261215},  {kCalMonth, 20270115, -13, 20251215},
        {kCalMonth, 20261031, 25, 20281130},  {kCalMonth, 20261012, 0, 20261012},
        {kCalWeek, 20261020, 1, 20261027},    {kCalWeek, 20261104, -1, 20261028},
        {kCalDay, 20261024, 1, 20261025},     {kCalDay, 20261025, 1, 20261026},
        {kCalDay, 20260329, -1, 20260328},    {kCalAgenda, 20261016, 1, 20261115},
        {kCalAgenda, 20261016, -1, 20260916},
    };
    for (const auto& c : cases) {
        const int64_t anchor = local(c.from / 10000, c.from / 100 % 100, c.from % 100);
        EXPECT_EQ(dateOf(stepAnchor(c.view, anchor, c.n)), c.to)
            << GetParam() << " " << c.view << " " << c.from;
    }
}

TEST_P(CalNavigation, RangesForSundayAndMondayWeeks) {
    // `to` is the midnight after the last day shown, so the month rows span 42 days and the agenda
    // 90. Sunday October 18 closes the Monday week begun on the 12th, but opens a Sunday week of
    // its own.
    struct {
        int view;
        int anchor;
        bool monday;
        int from, to;
    } cases[] = {
        // October 2026 starts on a Thursday.
        {kCalMonth, 20261016, false, 20260927, 20261108},
        {kCalMonth, 20261016, true, 20260928, 20261109},
        // November 2026 starts on a Sunday and February 2027 on a Monday: the 1st itself, still six weeks.
        {kCalMonth, 20261130, false, 20261101, 20261213},
        {kCalMonth, 20270210, true, 20270201, 20270315},
        {kCalWeek, 20261014, false, 20261011, 20261018},
        {kCalWeek, 20261014, true, 20261012, 20261019},
        {kCalWeek, 20261018, true, 20261012, 20261019},
        {kCalWeek, 20261018, false, 20261018, 20261025},
        {kCalWeek, 20261230, true, 20261228, 20270104},
        {kCalDay, 20261025, false, 20261025, 20261026},
        {kCalAgenda, 20261016, false, 20261016, 20270114},
    };
    for (const auto& c : cases) {
        const DayRange r =
            viewRange(c.view, local(c.anchor / 10000, c.anchor / 100 % 100, c.anchor % 100), c.monday);
        EXPECT_EQ(dateOf(r.from), c.from)
            << GetParam() << " " << c.view << " " << c.anchor << " " << c.monday;
        EXPECT_EQ(dateOf(r.to), c.to) << GetParam() << " " << c.view << " " << c.anchor << " " << c.monday;
    }
    // March 1, 2026 is a Sunday: a Monday grid goes back six days to February 23, a Sunday grid
    // starts on the 1st.
    EXPECT_EQ(dateOf(monthGridStart(2026, 3, true)), 20260223);
    EXPECT_EQ(dateOf(monthGridStart(2026, 3, false)), 20260301);
}

TEST_P(CalNavigation, ComingUpLeavesOutWhatHasEndedAndTasks) {
    const int64_t now = local(2026, 10, 16, 15, 30);
    auto item = [](const char* title, int64_t start, int64_t end, bool allDay, bool task) {
        Occurrence o;
        o.title = title;
        o.start = start;
        o.end = end;
        o.allDay = allDay;
        o.isTask = task;
        return o;
    };
    // All-day items run between UTC midnights with an exclusive end, while the timed ones below
    // are offsets from the local `now`.
    const int64_t oct15 = toUnixTime(2026, 10, 15, 0, 0, 0), oct16 = oct15 + 86400;
    std::vector<Occurrence> listing = {
        item("ended yesterday", oct15, oct16, true, false),
        item("today all day", oct16, oct16 + 86400, true, false),
        item("two days to today", oct15, oct16 + 86400, true, false),
        item("a task", now + 60, now + 60, false, true),
        item("meeting", now + 3600, now + 7200, false, false),
    };
    std::vector<Occurrence> shown = comingUpFrom(listing, now);
    ASSERT_EQ(shown.size(), 3u);
    // The listing's order is kept: the two-day item comes second although it starts earlier.
    EXPECT_EQ(shown[0].title, "today all day");
    EXPECT_EQ(shown[1].title, "two days to today");
    EXPECT_EQ(shown[2].title, "meeting");
    // An all-day item stops at the local midnight its end date starts, not at UTC midnight.
    EXPECT_TRUE(comingUpFrom({listing[1]}, localDayShift(now, 1)).empty());
    // The stored end, UTC midnight, is 02:00 in Berlin and 20:00 the evening before in New York,
    // so comparing it directly with `now` would fail in both zones.
    EXPECT_EQ(comingUpFrom({listing[1]}, localDayShift(now, 1) - 1).size(), 1u);
    for (int i = 0; i < 100; ++i)
        listing.push_back(item("later", now + 86400 + i * 3600, now + 90000 + i * 3600, false, false));
    shown = comingUpFrom(listing, now);
    ASSERT_EQ(shown.size(), 40u);
    // The list stops at 40 items. Three of the first five are kept, leaving room for 37 later
    // ones, and the last of those has i = 36.
    EXPECT_EQ(shown.back().start, now + 86400 + 36 * 3600);
}

INSTANTIATE_TEST_SUITE_P(Zones, CalNavigation, ::testing::ValuesIn(test::kCalZones), test::zoneTestName);

}  // namespace
}  // namespace kivo
