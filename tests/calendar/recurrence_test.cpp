// Recurrence: expansion against dateutil over generated rules in several zones and against libical's
// iterator, the RFC 5545 examples in the supported subset, the deliberate differences, the caps, and the
// rule descriptions.

#include "calendar/recurrence.h"

#include <gtest/gtest.h>
#include <libical/ical.h>

#include <random>

#include "calendar/civil_time.h"
#include "calendar/tz_database.h"
#include "core/date_time.h"
#include "tests/calendar/oracle.h"

namespace kivo {
namespace {

struct Series {
    std::string zone;
    int64_t wall = 0;  // start, wall clock in the zone
    std::string rule;
    int64_t from = 0, to = 0;
};

std::string iso(int64_t wall) {
    const CivilTime c = utcDateTime(wall);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute,
                  c.second);
    return buf;
}

std::string joined(const std::vector<int64_t>& v) {
    std::string s;
    for (int64_t t : v) s += (s.empty() ? "" : " ") + std::to_string(t);
    return s;
}

// Rules inside the subset where the engine reads RFC 5545 as dateutil does.
std::vector<Series> generatedSeries() {
    std::mt19937 random(20240105);
    auto pick = [&random](int n) { return int(random() % unsigned(n)); };
    const char* zones[] = {"America/New_York", "Europe/Berlin", "Australia/Sydney", "Asia/Kolkata"};
    const char* days[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
    std::vector<Series> out;
    for (int i = 0; i < 240; ++i) {
        Series s;
        s.zone = zones[i % 4];
        const int freq = i / 4 % 4;
        s.wall = toUnixTime(2023 + pick(3), 1 + pick(12), 1 + pick(28), pick(2) ? 9 : 2, pick(2) ? 30 : 0, 0);
        std::string r = std::string("FREQ=") + (const char*[]){"DAILY", "WEEKLY", "MONTHLY", "YEARLY"}[freq];
        if (pick(2)) r += ";INTERVAL=" + std::to_string(1 + pick(3));
        // dateutil reads a list mixing days with and without ordinals in a way of its own: never mixed here.
        auto byday = [&](bool ordinals) {
            std::string v;
            const int n = 1 + pick(3);
            ordinals = ordinals && pick(2);
            const int first = pick(7);
            for (int k = 0; k < n; ++k) {  // distinct days: libical repeats an instance for a repeated day
                if (!v.empty()) v += ",";
                if (ordinals) v += std::to_string((const int[]){1, 2, 3, 4, -1, -2}[pick(6)]);
                v += days[(first + 2 * k) % 7];
            }
            return v;
        };
        auto months = [&]() {
            std::string v = std::to_string(1 + pick(12));
            if (pick(2)) v += "," + std::to_string(1 + pick(12));
            return v;
        };
        if (freq == 0) {
            if (pick(3) == 0) r += ";BYMONTH=" + months();
            if (pick(3) == 0) r += ";BYDAY=" + byday(false);
            if (pick(4) == 0) r += ";BYMONTHDAY=" + std::to_string(1 + pick(28)) + ",15";
        } else if (freq == 1) {
            if (pick(2)) r += ";BYDAY=" + byday(false);
            if (pick(4) == 0) r += ";BYMONTH=" + months();
            if (pick(3) == 0) r += std::string(";WKST=") + days[pick(7)];
        } else if (freq == 2) {
            const int shape = pick(4);
            if (shape == 0) r += ";BYDAY=" + byday(true);
            if (shape == 1)
                r += ";BYMONTHDAY=" + std::to_string((const int[]){1, 15, 31, -1, -3}[pick(5)]) + ",10";
            if (shape == 2)
                r += ";BYDAY=MO,TU,WE,TH,FR;BYSETPOS=" + std::to_string((const int[]){1, -1, 2, -2}[pick(4)]);
            if (pick(4) == 0) r += ";BYMONTH=" + months();
        } else {
            const int shape = pick(4);
            if (shape == 0) r += ";BYMONTH=" + months() + ";BYDAY=" + byday(true);
            if (shape == 1) r += ";BYMONTH=" + months() + ";BYMONTHDAY=" + std::to_string(1 + pick(28));
            if (shape == 2) r += ";BYMONTH=" + std::to_string(1 + pick(12)) + ";BYDAY=SA,SU;BYSETPOS=-1";
        }
        const int end = pick(3);
        if (end == 0) r += ";COUNT=" + std::to_string(1 + pick(40));
        if (end == 1) r += ";UNTIL=" + std::to_string(2025 + pick(3)) + "0615T120000Z";
        s.rule = r;
        s.from = toUnixTime(2024, 1 + pick(12), 1, 0, 0, 0);
        s.to = s.from + int64_t(86400) * (30 + pick(1500));
        out.push_back(s);
    }
    return out;
}

TEST(Recurrence, AgreesWithDateutilOverGeneratedRules) {
    const auto series = generatedSeries();
    std::string input;
    for (const Series& s : series)
        input += s.zone + "|" + iso(s.wall) + "|" + s.rule + "|" + std::to_string(s.from) + "|" +
                 std::to_string(s.to) + "\n";
    const auto expected = test::oracleLines("dateutil_expand.py", input);
    ASSERT_EQ(expected.size(), series.size());
    int nonEmpty = 0;
    for (size_t i = 0; i < series.size(); ++i) {
        const Series& s = series[i];
        const int64_t start = zoneWallToUtc(findZone(s.zone), s.wall);
        const auto ours = expandRrule(start, start, false, s.rule, {}, s.from, s.to, s.zone);
        nonEmpty += !ours.empty();
        EXPECT_EQ(joined(ours), expected[i]) << s.rule << " from " << iso(s.wall) << " in " << s.zone;
    }
    EXPECT_GT(nonEmpty, 150);
}

// libical's iterator on the same rules, read as floating wall-clock times (in UTC, where no zone moves
// them), gives the same dates.
TEST(Recurrence, AgreesWithLibicalOverGeneratedRules) {
    for (const Series& s : generatedSeries()) {
        if (s.rule.find("UNTIL") != std::string::npos)
            continue;  // libical compares UNTIL with floating times
        // libical 3.0 starts the weeks of an INTERVAL above 1 on Monday whatever WKST says (dateutil and
        // RFC 5545 start them on WKST, as the engine does).
        if (s.rule.find("WKST") != std::string::npos && s.rule.find("INTERVAL=1") == std::string::npos &&
            s.rule.find("INTERVAL") != std::string::npos)
            continue;
        icalrecurrencetype recur = icalrecurrencetype_from_string(s.rule.c_str());
        icaltimetype dtstart = icaltime_from_timet_with_zone(time_t(s.wall), 0, nullptr);
        icalrecur_iterator* it = icalrecur_iterator_new(recur, dtstart);
        ASSERT_NE(it, nullptr) << s.rule;
        std::vector<int64_t> theirs;
        for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t);
             t = icalrecur_iterator_next(it)) {
            const int64_t w = toUnixTime(t.year, t.month, t.day, t.hour, t.minute, t.second);
            if (w >= s.to) break;
            if (w >= s.from) theirs.push_back(w);
            if (theirs.size() == kMaxRecurrenceStarts) break;
        }
        icalrecur_iterator_free(it);
        const auto ours = expandRrule(s.wall, s.wall, false, s.rule, {}, s.from, s.to, "UTC");
        EXPECT_EQ(joined(ours), joined(theirs)) << s.rule << " from " << iso(s.wall);
    }
}

// The RFC's own examples that the subset covers, in America/New_York from its dates: count, first and
// last instance (local wall clock), and the whole list against dateutil.
TEST(Recurrence, RfcExamples) {
    struct {
        const char* start;
        const char* rule;
        size_t count;
        const char* first;
        const char* last;
    } cases[] = {
        {"19970902T090000", "FREQ=DAILY;COUNT=10", 10, "1997-09-02T09:00:00", "1997-09-11T09:00:00"},
        {"19970902T090000", "FREQ=DAILY;UNTIL=19971224T000000Z", 113, "1997-09-02T09:00:00",
         "1997-12-23T09:00:00"},
        {"19970902T090000", "FREQ=DAILY;INTERVAL=10;COUNT=5", 5, "1997-09-02T09:00:00",
         "1997-10-12T09:00:00"},
        {"19970902T090000", "FREQ=WEEKLY;COUNT=10", 10, "1997-09-02T09:00:00", "1997-11-04T09:00:00"},
        {"19970902T090000", "FREQ=WEEKLY;INTERVAL=2;WKST=SU", 0, "1997-09-02T09:00:00", nullptr},
        {"19970902T090000", "FREQ=WEEKLY;UNTIL=19971007T000000Z;WKST=SU;BYDAY=TU,TH", 10,
         "1997-09-02T09:00:00", "1997-10-02T09:00:00"},
        {"19970901T090000", "FREQ=WEEKLY;INTERVAL=2;UNTIL=19971224T000000Z;WKST=SU;BYDAY=MO,WE,FR", 25,
         "1997-09-01T09:00:00", "1997-12-22T09:00:00"},
        {"19970905T090000", "FREQ=MONTHLY;COUNT=10;BYDAY=1FR", 10, "1997-09-05T09:00:00",
         "1998-06-05T09:00:00"},
        {"19970907T090000", "FREQ=MONTHLY;INTERVAL=2;COUNT=10;BYDAY=1SU,-1SU", 10, "1997-09-07T09:00:00",
         "1998-05-31T09:00:00"},
        {"19970922T090000", "FREQ=MONTHLY;COUNT=6;BYDAY=-2MO", 6, "1997-09-22T09:00:00",
         "1998-02-16T09:00:00"},
        {"19970902T090000", "FREQ=MONTHLY;COUNT=10;BYMONTHDAY=2,15", 10, "1997-09-02T09:00:00",
         "1998-01-15T09:00:00"},
        {"19970930T090000", "FREQ=MONTHLY;COUNT=10;BYMONTHDAY=1,-1", 10, "1997-09-30T09:00:00",
         "1998-02-01T09:00:00"},
        {"19970610T090000", "FREQ=YEARLY;COUNT=10;BYMONTH=6,7", 10, "1997-06-10T09:00:00",
         "2001-07-10T09:00:00"},
        {"19970313T090000", "FREQ=YEARLY;BYMONTH=3;BYDAY=TH", 0, "1997-03-13T09:00:00", nullptr},
        {"19970904T090000", "FREQ=MONTHLY;COUNT=3;BYDAY=TU,WE,TH;BYSETPOS=3", 3, "1997-09-04T09:00:00",
         "1997-11-06T09:00:00"},
        {"19970929T090000", "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-2", 0, "1997-09-29T09:00:00",
         nullptr},
        {"19961105T090000", "FREQ=YEARLY;INTERVAL=4;BYMONTH=11;BYDAY=TU;BYMONTHDAY=2,3,4,5,6,7,8", 0,
         "1996-11-05T09:00:00", nullptr},
        {"19970902T090000", "FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13", 0, "1998-02-13T09:00:00", nullptr},
    };
    const Zone* ny = findZone("America/New_York");
    const int64_t from = toUnixTime(1996, 1, 1, 0, 0, 0), to = toUnixTime(2005, 1, 1, 0, 0, 0);
    std::string input;
    for (const auto& c : cases) {
        int64_t wall = 0;
        const std::string s = c.start;
        wall = toUnixTime(std::stoi(s.substr(0, 4)), std::stoi(s.substr(4, 2)), std::stoi(s.substr(6, 2)), 9,
                          0, 0);
        input += std::string("America/New_York|") + iso(wall) + "|" + c.rule + "|" + std::to_string(from) +
                 "|" + std::to_string(to) + "\n";
    }
    const auto expected = test::oracleLines("dateutil_expand.py", input);
    ASSERT_EQ(expected.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const std::string s = c.start;
        const int64_t wall = toUnixTime(std::stoi(s.substr(0, 4)), std::stoi(s.substr(4, 2)),
                                        std::stoi(s.substr(6, 2)), 9, 0, 0);
        const int64_t start = zoneWallToUtc(ny, wall);
        const auto ours = expandRrule(start, start + 3600, false, c.rule, {}, from, to, "America/New_York");
        ASSERT_FALSE(ours.empty()) << c.rule;
        EXPECT_EQ(joined(ours), expected[i]) << c.rule;
        if (c.count) {
            EXPECT_EQ(ours.size(), c.count) << c.rule;
        }
        EXPECT_EQ(iso(zoneUtcToWall(ny, ours.front())), c.first) << c.rule;
        if (c.last) {
            EXPECT_EQ(iso(zoneUtcToWall(ny, ours.back())), c.last) << c.rule;
        }
        // Every instance is at 09:00 New York time, in winter and in summer.
        for (int64_t w : ours) EXPECT_EQ(utcDateTime(zoneUtcToWall(ny, w)).hour, 9) << c.rule;
    }
}

// Where the engine deliberately reads a rule otherwise than RFC 5545 (and dateutil) do.
TEST(Recurrence, DeliberateDifferences) {
    test::ScopedTz tz("UTC");
    const int64_t jan = toUnixTime(2024, 1, 10, 9, 0, 0);
    const int64_t to = toUnixTime(2026, 1, 1, 0, 0, 0);
    auto dates = [&](const char* rule, int64_t start) {
        std::string s;
        for (int64_t w : expandRrule(start, start, false, rule, {}, start, to))
            s += (s.empty() ? "" : " ") + iso(w).substr(0, 10);
        return s;
    };
    // A yearly BYDAY ordinal counts within the start's month (RFC: within the year).
    EXPECT_EQ(dates("FREQ=YEARLY;BYDAY=1MO", jan), "2025-01-06");
    EXPECT_EQ(dates("FREQ=YEARLY;BYDAY=2MO;COUNT=2", toUnixTime(2024, 3, 1, 9, 0, 0)),
              "2024-03-11 2025-03-10");
    // A yearly BYMONTHDAY without BYMONTH stays in the start's month (RFC: every month).
    EXPECT_EQ(dates("FREQ=YEARLY;BYMONTHDAY=20;COUNT=2", jan), "2024-01-20 2025-01-20");
    // A daily BYMONTHDAY matches only as written: -1 never does (RFC: the last day of each month).
    EXPECT_EQ(dates("FREQ=DAILY;BYMONTHDAY=-1", jan), "");
    // Yearly BYSETPOS picks within each month (RFC: within the year's set).
    EXPECT_EQ(dates("FREQ=YEARLY;BYMONTH=1,2;BYDAY=MO;BYSETPOS=1;COUNT=4", toUnixTime(2024, 1, 1, 9, 0, 0)),
              "2024-01-01 2024-02-05 2025-01-06 2025-02-03");
    // Weekly ignores BYMONTHDAY and BYSETPOS.
    EXPECT_EQ(dates("FREQ=WEEKLY;BYMONTHDAY=1;BYSETPOS=2;COUNT=2", jan), "2024-01-10 2024-01-17");
    // A monthly BYDAY with BYMONTHDAY ignores the ordinal.
    EXPECT_EQ(dates("FREQ=MONTHLY;BYDAY=1FR;BYMONTHDAY=13;COUNT=1", jan), "2024-09-13");
}

TEST(Recurrence, SubsetRules) {
    test::ScopedTz tz("Europe/Berlin");
    const int64_t start = toUnixTime(2024, 1, 31, 8, 0, 0);  // 09:00 in Berlin
    const int64_t far = toUnixTime(2025, 1, 1, 0, 0, 0);
    auto count = [&](const char* rule, int64_t s = 0) {
        return expandRrule(s ? s : start, (s ? s : start) + 60, false, rule, {}, 0, far).size();
    };
    // Blank and unsupported rules: the event itself, exceptions not consulted.
    EXPECT_EQ(expandRrule(start, start, false, "  ", {start}, 0, far), std::vector<int64_t>{start});
    EXPECT_EQ(expandRrule(start, start, false, "FREQ=HOURLY;COUNT=5", {start}, 0, far),
              std::vector<int64_t>{start});
    EXPECT_EQ(count("freq=weekly;byday=mo"), 48u);
    EXPECT_EQ(count("FREQ=MONTHLY"), 7u);  // the 31st: Jan, Mar, May, Jul, Aug, Oct, Dec
    EXPECT_EQ(count("FREQ=YEARLY", toUnixTime(2024, 2, 29, 8, 0, 0)), 1u);
    EXPECT_EQ(count("FREQ=MONTHLY;BYDAY=-1FR"), count("FREQ=MONTHLY;BYDAY=FR;BYSETPOS=-1"));
    EXPECT_EQ(count("FREQ=MONTHLY;COUNT=0"), 1u);
    EXPECT_EQ(count("FREQ=DAILY;INTERVAL=0;COUNT=3"), 3u);
    EXPECT_EQ(count("FREQ=DAILY;INTERVAL=x;COUNT=3"), 3u);
    // COUNT counts excluded instances.
    const auto three = expandRrule(start, start, false, "FREQ=DAILY;COUNT=3", {start + 86400}, 0, far);
    EXPECT_EQ(three, (std::vector<int64_t>{start, start + 2 * 86400}));
    // Exceptions out of order (as rows stored before they were kept in order) are still found.
    EXPECT_EQ(
        expandRrule(start, start, false, "FREQ=DAILY;COUNT=4", {start + 2 * 86400, start + 86400}, 0, far),
        (std::vector<int64_t>{start, start + 3 * 86400}));
    // UNTIL: an all-day series includes its last date; a timed one ends at midnight UTC of it.
    const int64_t day = toUnixTime(2025, 1, 1, 0, 0, 0);
    EXPECT_EQ(
        expandRrule(day, day + 86400, true, "FREQ=DAILY;UNTIL=20250110", {}, 0, far + 400 * 86400).size(),
        10u);
    const int64_t nine = toUnixTime(2025, 1, 1, 8, 0, 0);
    EXPECT_EQ(expandRrule(nine, nine, false, "FREQ=DAILY;UNTIL=20250110", {}, 0, far + 400 * 86400).size(),
              9u);
    // Window edges: a zero-length instance at `from` overlaps, one at `to` does not.
    EXPECT_EQ(expandRrule(start, start, false, "FREQ=DAILY", {}, start + 86400, start + 2 * 86400),
              std::vector<int64_t>{start + 86400});
    // Hostile numbers are clamped and the arithmetic stays in range (UBSan watches).
    EXPECT_EQ(count("FREQ=DAILY;INTERVAL=99999999999999999999;COUNT=2"), 1u);
    EXPECT_EQ(count("FREQ=YEARLY;INTERVAL=10000;BYMONTHDAY=-99999999999;BYSETPOS=99999999999"), 0u);
    EXPECT_EQ(count("FREQ=MONTHLY;BYDAY=99999999999MO,-7TU"), 0u);
    // A BYDAY list with no item left selects nothing, never the start's day of every month.
    for (const char* rule : {"FREQ=MONTHLY;BYDAY=99999999999MO", "FREQ=MONTHLY;BYDAY=-2147483649MO,54TU",
                             "FREQ=WEEKLY;BYDAY=99999999999MO", "FREQ=YEARLY;BYDAY=XX,-99MO"}) {
        SCOPED_TRACE(rule);
        EXPECT_EQ(count(rule), 0u);
    }
    EXPECT_EQ(count("FREQ=MONTHLY;BYDAY=53MO,1MO"), 11u);  // what is in range stays
    EXPECT_EQ(expandRrule(start, start, false, "FREQ=YEARLY;INTERVAL=10000", {}, 0, INT64_MAX).size(), 1u);
}

TEST(Recurrence, Caps) {
    test::ScopedTz tz("UTC");
    const int64_t start = toUnixTime(2000, 1, 1, 9, 0, 0);
    // Further than 20000 periods after the start: nothing.
    EXPECT_TRUE(expandRrule(start, start + 3600, false, "FREQ=DAILY", {}, start + 20001LL * 86400,
                            start + 20100LL * 86400)
                    .empty());
    EXPECT_EQ(expandRrule(start, start + 3600, false, "FREQ=DAILY", {}, start + 19990LL * 86400,
                          start + 20100LL * 86400)
                  .size(),
              10u);
    // With COUNT the periods are counted from the start too.
    EXPECT_TRUE(expandRrule(start, start + 3600, false, "FREQ=DAILY;COUNT=30000", {}, start + 20001LL * 86400,
                            start + 20100LL * 86400)
                    .empty());
    // A ten-year window of a daily series: exactly the first 1500 starts of the window.
    const auto capped = expandRrule(start, start + 3600, false, "FREQ=DAILY", {}, start + 100 * 86400,
                                    start + 3650LL * 86400);
    ASSERT_EQ(capped.size(), kMaxRecurrenceStarts);
    EXPECT_EQ(capped.front(), start + 100 * 86400);
    EXPECT_EQ(capped.back(), start + 1599LL * 86400);
}

// A weekly meeting written in New York keeps 09:00 New York time seen from Berlin, through the weeks of
// March when the two zones' summer times differ.
TEST(Recurrence, SeriesKeepsItsOwnZonesWallClock) {
    test::ScopedTz tz("Europe/Berlin");
    const Zone* ny = findZone("America/New_York");
    const int64_t start = zoneWallToUtc(ny, toUnixTime(2024, 3, 4, 9, 0, 0));
    const auto starts = expandRrule(start, start + 1800, false, "FREQ=WEEKLY;COUNT=6",
                                    {start + 7 * 86400 - 3600}, 0, INT64_MAX, "America/New_York");
    ASSERT_EQ(starts.size(), 5u);
    for (int64_t w : starts) EXPECT_EQ(utcDateTime(zoneUtcToWall(ny, w)).hour, 9);
    // In Berlin the meeting moves from 15:00 to 14:00 and back to 15:00.
    EXPECT_EQ(localDateTime(starts[0]).hour, 15);
    EXPECT_EQ(localDateTime(starts[1]).hour, 14);
    EXPECT_EQ(localDateTime(starts[3]).hour, 15);
}

TEST(Recurrence, Descriptions) {
    EXPECT_EQ(describeRrule("FREQ=DAILY"), "Daily");
    EXPECT_EQ(describeRrule("FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE;COUNT=10"),
              "Every 2 weeks on Mon, Wed, 10 times");
    EXPECT_EQ(describeRrule("FREQ=MONTHLY;BYDAY=-1FR;UNTIL=20251231"),
              "Monthly on last Fri, until Dec 31, 2025");
    EXPECT_EQ(describeRrule("FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR"), "Weekly on weekdays");
    EXPECT_EQ(describeRrule("FREQ=MONTHLY;BYMONTHDAY=1,15"), "Monthly on day 1, 15");
    EXPECT_EQ(describeRrule("FREQ=HOURLY"), "");
    EXPECT_EQ(describeRrule("FREQ=MONTHLY;BYDAY=2TU,9WE,XX"), "Monthly on second Tue, Wed");
    EXPECT_EQ(describeRrule("FREQ=YEARLY;INTERVAL=3;UNTIL=junk"), "Every 3 years");
}

}  // namespace
}  // namespace kivo
