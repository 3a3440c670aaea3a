// Civil dates against Python's proleptic Gregorian calendar, month lengths and n-th weekdays.

#include "calendar/civil_time.h"

#include <gtest/gtest.h>

#include "core/date_time.h"
#include "tests/calendar/oracle.h"

namespace kivo {
namespace {

TEST(CivilTime, RoundTripsEveryDayOverTwoMillionDays) {
    for (int64_t day = -1000000; day <= 1000000; ++day) {
        const int64_t t = day * 86400 + (day % 86400 + 86400) % 86400;
        const CivilTime c = utcDateTime(t);
        ASSERT_EQ(toUnixTime(c.year, c.month, c.day, c.hour, c.minute, c.second), t) << day;
        ASSERT_EQ(c.weekday, int(((day + 4) % 7 + 7) % 7)) << day;
    }
}

TEST(CivilTime, AgreesWithPythonsCalendar) {
    // Python's dates reach back to the year 1 only: day -719162.
    std::string input;
    std::vector<int64_t> days;
    for (int64_t day = -719162; day <= 1000000; day += 1999) days.push_back(day);
    for (int64_t day : {-719162, -141427, -1, 0, 10956, 11016, 1000000}) days.push_back(day);
    for (int64_t day : days) input += "civil " + std::to_string(day) + "\n";
    const auto lines = test::oracleLines("zone_instants.py", input);
    ASSERT_EQ(lines.size(), days.size());
    for (size_t i = 0; i < days.size(); ++i) {
        const CivilTime c = utcDateTime(days[i] * 86400 + 3599);
        char text[40];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %d", c.year, c.month, c.day, c.weekday);
        EXPECT_EQ(text, lines[i]) << days[i];
        EXPECT_EQ(c.hour, 0);
        EXPECT_EQ(c.minute, 59);
        EXPECT_EQ(c.second, 59);
    }
}

TEST(CivilTime, EdgesOfTheEpochAndLeapDays) {
    CivilTime c = utcDateTime(0);
    EXPECT_EQ(c.year, 1970);
    EXPECT_EQ(c.weekday, 4);
    c = utcDateTime(-1);
    EXPECT_EQ(c.year, 1969);
    EXPECT_EQ(c.month, 12);
    EXPECT_EQ(c.day, 31);
    EXPECT_EQ(c.hour, 23);
    EXPECT_EQ(c.second, 59);
    EXPECT_EQ(c.weekday, 3);
    c = utcDateTime(toUnixTime(2000, 2, 29, 0, 0, 0));
    EXPECT_EQ(c.month, 2);
    EXPECT_EQ(c.day, 29);
}

TEST(CivilTime, MonthsAndWeekdays) {
    EXPECT_EQ(daysInMonth(1900, 2), 28);
    EXPECT_EQ(daysInMonth(2000, 2), 29);
    EXPECT_EQ(daysInMonth(2024, 2), 29);
    EXPECT_EQ(daysInMonth(2023, 4), 30);
    EXPECT_EQ(daysInMonth(2023, 13), 31);
    EXPECT_EQ(weekdayOf(2024, 1, 5), 5);
    EXPECT_EQ(nthWeekdayOfMonth(2024, 3, 0, -1), 31);
    EXPECT_EQ(nthWeekdayOfMonth(2024, 10, 0, -1), 27);
    EXPECT_EQ(nthWeekdayOfMonth(2024, 3, 0, 2), 10);
    EXPECT_EQ(nthWeekdayOfMonth(2024, 2, 4, 5), 29);
    EXPECT_EQ(nthWeekdayOfMonth(2024, 2, 5, 5), 0);
    EXPECT_EQ(nthWeekdayOfMonth(2024, 2, 5, -5), 0);
    EXPECT_EQ(nthWeekdayOfMonth(2024, 2, 4, -5), 1);
    EXPECT_EQ(nthWeekdayOfMonth(2024, 2, 4, 0), 0);
    EXPECT_EQ(nthWeekdayOfMonth(2024, 2, 4, 1000000), 0);
}

TEST(CivilTime, LocalTimeFollowsThePcZone) {
    test::ScopedTz tz("America/New_York");
    const int64_t july = toUnixTime(2024, 7, 1, 16, 0, 0);
    CivilTime c = localDateTime(july);
    EXPECT_EQ(c.hour, 12);
    EXPECT_EQ(makeLocalTime(2024, 7, 1, 12, 0, 0), july);
    // Fields out of range carry over: the 32nd of January is the 1st of February, month 13 next January.
    EXPECT_EQ(makeLocalTime(2024, 1, 32, 0, 0, 0), makeLocalTime(2024, 2, 1, 0, 0, 0));
    EXPECT_EQ(makeLocalTime(2023, 13, 1, 0, 0, 0), makeLocalTime(2024, 1, 1, 0, 0, 0));
    // The spring gap moves on (02:30 is read as 03:30 summer time); the autumn overlap takes the first.
    EXPECT_EQ(makeLocalTime(2024, 3, 10, 2, 30, 0), toUnixTime(2024, 3, 10, 7, 30, 0));
    EXPECT_EQ(makeLocalTime(2024, 11, 3, 1, 30, 0), toUnixTime(2024, 11, 3, 5, 30, 0));
    {
        test::ScopedTz kolkata(":Asia/Kolkata");
        EXPECT_EQ(localDateTime(july).hour, 21);
        EXPECT_EQ(localDateTime(july).minute, 30);
    }
    test::ScopedTz unknown("Mars/Olympus");
    EXPECT_EQ(localDateTime(july).hour, 16);
}

}  // namespace
}  // namespace kivo

namespace kivo {
namespace {

// Past 2037 the zone files list no changes; the rules of the same calendar year carry on, as Python's
// zoneinfo (which reads the files' rule for later years) also has them.
TEST(CivilTime, DaylightSavingGoesOnAfter2037) {
    std::string input;
    std::vector<int64_t> utcs;
    for (const char* zone : {"America/New_York", "Europe/Berlin", "Australia/Sydney"}) {
        for (int year : {2036, 2038, 2049, 2077, 2099}) {
            for (int month : {1, 3, 7, 10, 11}) {
                char line[80];
                std::snprintf(line, sizeof line, "%s %04d-%02d-15T12:00:00\n", zone, year, month);
                input += line;
                test::ScopedTz tz(zone);
                utcs.push_back(makeLocalTime(year, month, 15, 12, 0, 0));
            }
        }
    }
    const auto expected = test::oracleLines("zone_instants.py", input);
    ASSERT_EQ(expected.size(), utcs.size());
    for (size_t i = 0; i < utcs.size(); ++i)
        EXPECT_EQ(std::to_string(utcs[i]), expected[i]) << split(input, '\n')[i];
}

}  // namespace
}  // namespace kivo
