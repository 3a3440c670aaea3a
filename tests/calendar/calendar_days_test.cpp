// The views' helpers: local days on daylight-saving days in every zone of the matrix, clock and event
// time texts, labels, the week-start setting, overlap tests and draw orders.

#include "calendar/calendar_days.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include "calendar/date_text.h"
#include "calendar/tz_database.h"
#include "core/date_time.h"
#include "store/store.h"
#include "tests/calendar/oracle.h"

namespace kivo {
namespace {

// Texts are checked in American English; ICU takes the locale from the process.
class EnglishTexts : public ::testing::Test {
protected:
    // Runs before each test of this fixture, so a test that switches the language cannot affect
    // the next one. ICU calls do nothing when handed a failed status, hence the start from
    // U_ZERO_ERROR.
    EnglishTexts() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
    }
};

class DayHelpers : public ::testing::TestWithParam<const char*> {};

TEST_P(DayHelpers, LocalDaysAcrossDaylightSavingChanges) {
    // The day helpers below take no zone argument and work in the PC's local zone, so this must be
    // set before the first of them is called.
    test::ScopedTz tz(GetParam());
    const Zone* zone = findZone(GetParam());
    // Every change of 2024 in the zone, and an ordinary day.
    std::vector<int64_t> moments = {toUnixTime(2024, 6, 1, 12, 0, 0)};
    // A minute past each change puts the moment just after the clock moved, still within the day
    // that is short or long. UTC and Asia/Kolkata have no change in 2024 and keep only the June
    // moment.
    for (const ZoneChange& c :
         zoneChanges(zone, toUnixTime(2024, 1, 1, 0, 0, 0), toUnixTime(2025, 1, 1, 0, 0, 0)))
        moments.push_back(c.at + 60);
    for (int64_t t : moments) {
        const int64_t start = localDayStart(t);
        const CivilTime c = localDateTime(start);
        EXPECT_EQ(c.hour * 60 + c.minute, 0) << GetParam() << " " << t;
        EXPECT_LE(start, t);
        const int64_t next = localDayShift(t, 1);
        const int64_t length = next - start;
        // 23, 24 or 25 hours; the change days of this zone are not 24.
        EXPECT_TRUE(length == 82800 || length == 86400 || length == 90000) << GetParam() << " " << length;
        // Stepping back must land on the same midnight although the day between may have 23 or 25
        // hours; subtracting 86400 would miss it by an hour.
        EXPECT_EQ(localDayShift(next, -1), start);
        // The local date is carried as midnight UTC of that date. In Sydney, 16:01 UTC on April 6
        // is already April 7, so it becomes April 7 00:00 UTC, and the way back gives Sydney's own
        // midnight of April 7.
        EXPECT_EQ(utcDateAsLocal(localDateAsUtc(t)), start) << GetParam();
        const CivilTime date = utcDateTime(localDateAsUtc(t));
        const CivilTime local = localDateTime(t);
        EXPECT_EQ(date.day, local.day);
        // An all-day occurrence of that date lies in its own local day and not in the next one.
        Occurrence o;
        // All-day times are UTC midnights standing for dates. Compared as plain instants, June 1
        // in Sydney would run from 10:00 to 10:00 the next morning and wrongly touch the following
        // day.
        o.allDay = true;
        o.start = localDateAsUtc(t);
        o.end = o.start + 86400;
        EXPECT_TRUE(o.overlaps(start, next));
        EXPECT_FALSE(o.overlaps(next, localDayShift(next, 1)));
    }
    if (moments.size() > 1) {
        EXPECT_NE(localDayShift(moments[1], 1) - localDayStart(moments[1]), 86400);
    }
    // A step back from the first of a month reaches the last day of the one before.
    const int64_t first = makeLocalTime(2024, 3, 1, 12, 0, 0);
    // 2024 is a leap year, so the day before March 1 is February 29.
    EXPECT_EQ(localDateTime(localDayShift(first, -1)).day, 29);
}

INSTANTIATE_TEST_SUITE_P(PcZones, DayHelpers,
                         ::testing::Values("America/New_York", "Europe/Berlin", "Australia/Sydney",
                                           "Asia/Kolkata", "America/St_Johns", "Europe/Dublin", "UTC"),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "Europe/Berlin" becomes "Europe_Berlin".
                             std::string n = info.param;
                             for (char& c : n)
                                 if (c == '/') c = '_';
                             return n;
                         });

TEST_F(EnglishTexts, ClockTexts) {
    test::ScopedTz tz("UTC");
    const int64_t day = toUnixTime(2024, 3, 5, 0, 0, 0);
    struct {
        int minutes;
        const char16_t* full;
        const char16_t* compact;
    } cases[] = {
        {0, u"12:00 AM", u"12a"},
        {12 * 60 + 30, u"12:30 PM", u"12:30p"},
        {13 * 60 + 5, u"1:05 PM", u"1:05p"},
        {9 * 60 + 30, u"9:30 AM", u"9:30a"},
        {23 * 60 + 59, u"11:59 PM", u"11:59p"},
        {9 * 60, u"9:00 AM", u"9a"},
    };
    // With UTC as the local zone, minutes added to midnight read directly as the clock time. The
    // compact form drops the minutes only on the full hour: 540 gives "9a", 570 gives "9:30a".
    for (const auto& c : cases) {
        EXPECT_TRUE(clockText(day + c.minutes * 60, false) == c.full) << c.minutes;
        EXPECT_TRUE(clockText(day + c.minutes * 60, true) == c.compact) << c.minutes;
    }
}

TEST_F(EnglishTexts, EventTimeTexts) {
    test::ScopedTz tz("Europe/Berlin");
    const int64_t day = toUnixTime(2024, 3, 5, 0, 0, 0);
    EXPECT_EQ(longDateText(utcDateTime(day), true), "Tuesday, March 5, 2024");
    EXPECT_EQ(longDateText(utcDateTime(day), false), "Tuesday, March 5");
    // An all-day text names dates only, so the zone passed in is not shown.
    EXPECT_EQ(eventTimeText(day, day + 86400, true, "x"), "Tuesday, March 5, 2024 (all day)");
    EXPECT_EQ(eventTimeText(day, day + 2 * 86400, true, ""), "Tuesday, March 5, 2024 (2 days)");
    // Lengths round to the nearest whole day: 129600 seconds are exactly one and a half and count
    // as 2, while one second less counts as 1.
    EXPECT_EQ(eventTimeText(day, day + 129600, true, ""), "Tuesday, March 5, 2024 (2 days)");
    EXPECT_EQ(eventTimeText(day, day + 129599, true, ""), "Tuesday, March 5, 2024 (all day)");
    const int64_t nine = toUnixTime(2024, 3, 5, 8, 0, 0);
    // 08:00 UTC is 9:00 in Berlin in winter. An end on the same day shows its time alone, and a
    // zone name is appended as given.
    EXPECT_EQ(eventTimeText(nine, nine + 5400, false, "Europe/Berlin"),
              "Tuesday, March 5, 2024 9:00 AM \u2013 10:30 AM (Europe/Berlin)");
    const int64_t late = toUnixTime(2024, 3, 5, 22, 30, 0);  // 23:30 in Berlin
    // An end on another local day gets its own date, without the year; an empty zone name leaves
    // out the brackets.
    EXPECT_EQ(eventTimeText(late, late + 3600, false, ""),
              "Tuesday, March 5, 2024 11:30 PM \u2013 Wednesday, March 6 12:30 AM");
    // The names follow the user's language.
    UErrorCode status = U_ZERO_ERROR;
    // The default locale is shared by the whole process and is looked up again at each call. Only
    // the names change: day and year keep their English order.
    icu::Locale::setDefault(icu::Locale("de_DE"), status);
    EXPECT_EQ(longDateText(utcDateTime(day), true), "Dienstag, M\xC3\xA4rz 5, 2024");
    icu::Locale::setDefault(icu::Locale("en_US"), status);
}

TEST(CalendarDays, LabelsSettingsAndOrders) {
    EXPECT_EQ(attendanceLabel("accepted"), "Going");
    EXPECT_EQ(attendanceLabel("declined"), "Not going");
    EXPECT_EQ(attendanceLabel("tentative"), "Maybe");
    EXPECT_EQ(attendanceLabel("delegated"), "Delegated");
    // Matching is exact, including case; an unknown or empty status falls back to this label.
    EXPECT_EQ(attendanceLabel("ACCEPTED"), "No answer yet");
    EXPECT_EQ(attendanceLabel(""), "No answer yet");

    test::TempDir dir;
    setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
    Store store(dir.file("kivo.sqlite"));
    // With nothing stored the week does not start on Monday; only the exact text "1" turns that
    // on, without trimming or other words for yes.
    EXPECT_FALSE(weekStartsMonday(store));
    for (const char* no : {" 1", "1 ", "true", "yes", "2"}) {
        store.setSetting("cal.weekStart", no);
        EXPECT_FALSE(weekStartsMonday(store)) << no;
    }
    store.setSetting("cal.weekStart", "1");
    EXPECT_TRUE(weekStartsMonday(store));

    auto occ = [](const char* title, bool allDay, int64_t start, int64_t end) {
        Occurrence o;
        o.title = title;
        o.allDay = allDay;
        o.start = start;
        o.end = end;
        return o;
    };
    // The titles spell the expected result: all-day items come before timed ones, and timed ones
    // follow their start.
    std::vector<Occurrence> items = {occ("8", false, 8, 9), occ("A", true, 0, 86400), occ("9", false, 9, 10),
                                     occ("B", true, 0, 86400)};
    dayItemOrder(items);
    std::string order;
    for (const auto& o : items) order += o.title;
    EXPECT_EQ(order, "AB89");
    std::vector<GridSegment> segments = {{occ("a", false, 0, 0), 900, 1000},
                                         {occ("b", false, 0, 0), 900, 1100},
                                         {occ("c", false, 0, 0), 830, 900}};
    // Earlier starts come first, so c at 830 leads; a and b both start at 900, and the one ending
    // later, b at 1100, goes before a.
    gridSegmentOrder(segments);
    EXPECT_EQ(segments[0].occurrence.title + segments[1].occurrence.title + segments[2].occurrence.title,
              "cba");
    std::vector<AgendaDay> days = {{200, {}}, {100, {}}};
    agendaDayOrder(days);
    EXPECT_EQ(days[0].day, 100);
    std::vector<int32_t> minutes = {60, 5, 15};
    reminderMinutesOrder(minutes);
    EXPECT_EQ(minutes, (std::vector<int32_t>{5, 15, 60}));

    // A timed occurrence of no length lasts one second; one ending at `from` lies outside.
    const Occurrence zero = occ("z", false, 100, 100);
    EXPECT_TRUE(zero.overlaps(100, 101));
    EXPECT_FALSE(zero.overlaps(101, 200));
    EXPECT_FALSE(occ("e", false, 50, 100).overlaps(100, 200));
}

}  // namespace
}  // namespace kivo
