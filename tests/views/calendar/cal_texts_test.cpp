// The calendar's date texts and titles, in two zones with daylight saving.

#include "views/calendar/cal_texts.h"

#include "core/date_time.h"
#include "tests/views/calendar/cal_zone_test.h"
#include "ui/wide_text.h"

namespace kivo {
namespace {

using test::CalZoneTest;

// Compares the calendar's names, date ranges, due texts and titles with exact American English
// strings, once per time zone. Timed items are built with local() and all-day ones with
// toUnixTime(), because an all-day item is a span of UTC midnights whose date must read the same
// in both zones. Tests of texts that depend on today first fix the clock with setCalendarNow();
// the base class sets it back to 0 afterwards.
class CalTexts : public CalZoneTest {};

TEST_P(CalTexts, NamesOfMonthsAndWeekdays) {
    const char16_t* months[] = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                                u"July",    u"August",   u"September", u"October", u"November", u"December"};
    const char16_t* shortMonths[] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                     u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
    // Months count from 1 and weekdays from 0, which is Sunday, hence m - 1 here and plain d
    // below.
    for (int m = 1; m <= 12; ++m) {
        EXPECT_EQ(monthName(m, true), months[m - 1]);
        EXPECT_EQ(monthName(m, false), shortMonths[m - 1]);
    }
    const char16_t* days[] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                              u"Thursday", u"Friday", u"Saturday"};
    const char16_t* shortDays[] = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
    for (int d = 0; d < 7; ++d) {
        EXPECT_EQ(weekdayName(d, true), days[d]);
        EXPECT_EQ(weekdayName(d, false), shortDays[d]);
    }
    // A number past the last name gives an empty text.
    EXPECT_EQ(monthName(13, true), u"");
    EXPECT_EQ(weekdayName(7, false), u"");
}

TEST_P(CalTexts, DatesAndRanges) {
    EXPECT_EQ(dateText(local(2026, 10, 12, 9), false), u"Oct 12");
    EXPECT_EQ(dateText(local(2026, 10, 12, 23, 59), true), u"Oct 12, 2026");
    const int64_t oct12 = toUnixTime(2026, 10, 12, 0, 0, 0);
    // The end is exclusive for all-day items: 259200 seconds are three days, so October 12 ends on
    // the 15th and is shown as up to the 14th. A timed item repeats the date at its end only when
    // it ends on another day.
    struct {
        int64_t start, end;
        bool allDay;
        const char16_t* text;
    } cases[] = {
        {oct12, oct12 + 86400, true, u"Monday, October 12 \u00b7 all day"},
        {oct12, oct12 + 259200, true, u"Monday, October 12 \u2013 Oct 14 \u00b7 all day"},
        // Across the month's end and both zones' autumn changes.
        {toUnixTime(2026, 10, 30, 0, 0, 0), toUnixTime(2026, 11, 3, 0, 0, 0), true,
         u"Friday, October 30 \u2013 Nov 2 \u00b7 all day"},
        {local(2026, 10, 12, 9), local(2026, 10, 12, 10, 30), false,
         u"Monday, October 12 \u00b7 9:00 AM \u2013 10:30 AM"},
        {local(2026, 10, 12, 23), local(2026, 10, 13, 1), false,
         u"Monday, October 12 \u00b7 11:00 PM \u2013 Oct 13 1:00 AM"},
        {local(2026, 3, 28, 22), local(2026, 3, 29, 4), false,
         u"Saturday, March 28 \u00b7 10:00 PM \u2013 Mar 29 4:00 AM"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dateRangeText(c.start, c.end, c.allDay), c.text) << GetParam() << " " << toUtf8(c.text);
}

TEST_P(CalTexts, DueDaysRelativeToToday) {
    setCalendarNow(local(2026, 10, 16, 15, 30));
    // An all-day task lasts one UTC day; a timed one ends the moment it starts.
    auto task = [](int64_t start, bool allDay) {
        CalEvent t;
        t.kind = "task";
        t.start = start;
        t.end = allDay ? start + 86400 : start;
        t.allDay = allDay;
        return t;
    };
    // Days are counted by the calendar, not by hours: this is only 22 hours before `now`, yet it
    // is yesterday.
    EXPECT_EQ(relativeDueText(task(local(2026, 10, 15, 17, 30), false)), u"Yesterday 5:30 PM");
    EXPECT_EQ(relativeDueText(task(toUnixTime(2026, 10, 16, 0, 0, 0), true)), u"Today");
    EXPECT_EQ(relativeDueText(task(local(2026, 10, 17, 9), false)), u"Tomorrow 9:00 AM");
    EXPECT_EQ(relativeDueText(task(local(2026, 10, 20, 9), false)), u"Oct 20 9:00 AM");
    // The year appears only when it is not the current one; September 1 below goes without it.
    EXPECT_EQ(relativeDueText(task(toUnixTime(2027, 10, 16, 0, 0, 0), true)), u"Oct 16, 2027");
    EXPECT_EQ(relativeDueText(task(toUnixTime(2026, 9, 1, 0, 0, 0), true)), u"Sep 1");
    // A start of 0 means no due date, so there is no text.
    EXPECT_EQ(relativeDueText(task(0, false)), u"");
}

TEST_P(CalTexts, TitlesOfEachLayout) {
    setCalendarNow(local(2026, 10, 16, 15, 30));
    // Only the week title uses the range, so the other layouts pass 0 for both ends.
    EXPECT_EQ(calendarTitle(0, local(2026, 10, 12), 0, 0), u"October 2026");
    // The range's end is exclusive, so January 4 is shown as January 3. The second month is named
    // only when it differs, and the year is that of the last day.
    EXPECT_EQ(calendarTitle(1, local(2026, 12, 30), local(2026, 12, 28), local(2027, 1, 4)),
              u"Dec 28 \u2013 Jan 3, 2027");
    EXPECT_EQ(calendarTitle(1, local(2026, 10, 14), local(2026, 10, 11), local(2026, 10, 18)),
              u"Oct 11 \u2013 17, 2026");
    // The week of the autumn change (25 hours on Sunday in Berlin).
    EXPECT_EQ(calendarTitle(1, local(2026, 10, 25), local(2026, 10, 25), local(2026, 11, 1)),
              u"Oct 25 \u2013 31, 2026");
    EXPECT_EQ(calendarTitle(2, local(2026, 10, 12), 0, 0), u"Monday, October 12");
    // The anchor is midnight while the clock stands at 15:30, so "Upcoming" depends on the day
    // being today, not on equal times.
    EXPECT_EQ(calendarTitle(3, local(2026, 10, 16), 0, 0), u"Upcoming");
    EXPECT_EQ(calendarTitle(3, local(2026, 11, 15), 0, 0), u"From Nov 15, 2026");
}

// The zone names become test name suffixes with the slash replaced, since GoogleTest allows only
// letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Zones, CalTexts, ::testing::ValuesIn(test::kCalZones), test::zoneTestName);

}  // namespace
}  // namespace kivo
