// The week and day grid's pieces of timed items and their overlap columns, in two zones with daylight
// saving.

#include "views/calendar/time_grid_layout.h"

#include "calendar/calendar_days.h"
#include "tests/views/calendar/cal_zone_test.h"

namespace kivo {
namespace {

using test::CalZoneTest;

class TimeGridLayout : public CalZoneTest {
protected:
    Occurrence meeting(const char* title, int64_t start, int64_t end) {
        Occurrence o;
        o.title = title;
        o.start = start;
        o.end = end;
        return o;
    }
    std::vector<GridSegment> onDay(const std::vector<Occurrence>& items, int64_t day) {
        return daySegments(items, itemSpans(items), day, localDayShift(day, 1));
    }
};

TEST_P(TimeGridLayout, OverlapsShareColumnsAndTouchingMeetingsDoNot) {
    const int64_t day = local(2026, 10, 12);
    auto at = [&](int h, int m) { return local(2026, 10, 12, h, m); };
    std::vector<GridSegment> s =
        onDay({meeting("9-10", at(9, 0), at(10, 0)), meeting("9-11", at(9, 0), at(11, 0)),
               meeting("10-10:30", at(10, 0), at(10, 30))},
              day);
    ASSERT_EQ(s.size(), 3u);
    const char* order[] = {"9-11", "9-10", "10-10:30"};
    const int columns[] = {0, 1, 1};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(s[i].occurrence.title, order[i]);
        EXPECT_EQ(s[i].column, columns[i]);
        EXPECT_EQ(s[i].columns, 2);
    }
    s = onDay({meeting("9-10", at(9, 0), at(10, 0)), meeting("10-11", at(10, 0), at(11, 0))}, day);
    ASSERT_EQ(s.size(), 2u);
    for (const GridSegment& g : s) {
        EXPECT_EQ(g.column, 0);
        EXPECT_EQ(g.columns, 1);
    }
    // A chain: 9-10 and 9:30-11 overlap, 10:30-12 overlaps the second only; the three share one cluster
    // of two columns, and a later lone meeting has its own.
    s = onDay({meeting("a", at(9, 0), at(10, 0)), meeting("b", at(9, 30), at(11, 0)),
               meeting("c", at(10, 30), at(12, 0)), meeting("d", at(14, 0), at(15, 0))},
              day);
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[2].column, 0);
    EXPECT_EQ(s[2].columns, 2);
    EXPECT_EQ(s[3].columns, 1);
}

TEST_P(TimeGridLayout, ShortOvernightAndDayLongItems) {
    const int64_t day = local(2026, 10, 12), next = local(2026, 10, 13);
    const Occurrence brief = meeting("brief", local(2026, 10, 12, 9), local(2026, 10, 12, 9, 5));
    std::vector<GridSegment> s = onDay({brief}, day);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].bottom - s[0].top, 900);
    const Occurrence late = meeting("late", local(2026, 10, 12, 23), local(2026, 10, 13, 1));
    s = onDay({late}, day);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].top, late.start);
    EXPECT_EQ(s[0].bottom, next);
    s = onDay({late}, next);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].top, next);
    EXPECT_EQ(s[0].bottom, late.end);
    const Occurrence whole = meeting("whole", local(2026, 10, 12, 9), local(2026, 10, 13, 9));
    EXPECT_TRUE(inAllDayBand(whole));
    EXPECT_FALSE(inAllDayBand(late));
    EXPECT_TRUE(onDay({whole}, day).empty());
    // Over the night the clocks go back in Berlin (October 25) or forward (March 29), and in New York
    // (November 1, March 8), the piece still ends at the next local midnight.
    for (int64_t d : {local(2026, 10, 24), local(2026, 3, 28), local(2026, 10, 31), local(2026, 3, 7)}) {
        const int64_t after = localDayShift(d, 1);
        const Occurrence o = meeting("night", after - 3600, after + 3600);
        s = onDay({o}, d);
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0].bottom, after);
    }
}

TEST_P(TimeGridLayout, AllDayItemsMeetTheirLocalDates) {
    Occurrence o;
    o.allDay = true;
    o.start = 1792022400;  // 2026-10-15 UTC midnight
    o.end = o.start + 3 * 86400;
    const ItemSpan span = itemSpans({o})[0];
    EXPECT_TRUE(span.meets(local(2026, 10, 15), local(2026, 10, 16)));
    EXPECT_TRUE(span.meets(local(2026, 10, 17), local(2026, 10, 18)));
    EXPECT_FALSE(span.meets(local(2026, 10, 18), local(2026, 10, 19)));
    EXPECT_FALSE(span.meets(local(2026, 10, 14), local(2026, 10, 15)));
}

INSTANTIATE_TEST_SUITE_P(Zones, TimeGridLayout, ::testing::ValuesIn(test::kCalZones), test::zoneTestName);

}  // namespace
}  // namespace kivo
