// Times as invitations write them, read on PCs in several zones: IANA, Windows and display-name TZIDs,
// zones defined only by the object's VTIMEZONE (by RRULE or by RDATE), floating times, UTC and dates.
// Expected instants come from Python's zoneinfo over the system's tz database.

#include "calendar/ics_time.h"

#include <gtest/gtest.h>

#include "calendar/ics_reader.h"
#include "calendar/system_zone.h"
#include "core/date_time.h"
#include "tests/calendar/oracle.h"

namespace kivo {
namespace {

// Three zones under names that are not IANA names, so the object's own definitions must place the
// times. The first repeats by rule. The second lists its 2024 changes as plain dates: 31 March
// from a DTSTART, 27 October from an RDATE. The third is southern, so its daylight time runs from
// October across the new year to April.
const char* kZones =
    "BEGIN:VTIMEZONE\r\nTZID:Custom Berlin\r\n"
    "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nDTSTART:19810329T020000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\n"
    "BEGIN:STANDARD\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nDTSTART:19961027T030000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
    "BEGIN:VTIMEZONE\r\nTZID:Berlin by dates\r\n"
    "BEGIN:STANDARD\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nDTSTART:20231029T030000\r\n"
    "RDATE:20241027T030000\r\nEND:STANDARD\r\n"
    "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nDTSTART:20240331T020000\r\nEND:DAYLIGHT\r\n"
    "END:VTIMEZONE\r\n"
    "BEGIN:VTIMEZONE\r\nTZID:Southern Sydney\r\n"
    "BEGIN:STANDARD\r\nTZOFFSETFROM:+1100\r\nTZOFFSETTO:+1000\r\nDTSTART:20080406T030000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=4;BYDAY=1SU\r\nEND:STANDARD\r\n"
    "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:+1000\r\nTZOFFSETTO:+1100\r\nDTSTART:20081005T020000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=1SU\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";

// One way of writing a start's zone, paired with the zone whose wall time it must mean.
struct Form {
    // Also used as the event's UID and in failure messages.
    const char* name;
    const char* params;  // of DTSTART, after its name
    const char* oracle;  // the zone the oracle reads the wall time in ("local": this PC's)
};

// The last two forms name no usable zone, so their answer depends on the PC the test pretends to
// run on.
const Form kForms[] = {
    {"IANA", ";TZID=Europe/Paris", "Europe/Paris"},
    {"IANA quoted", ";TZID=\"America/Sao_Paulo\"", "America/Sao_Paulo"},
    {"Windows", ";TZID=Pacific Standard Time", "America/Los_Angeles"},
    {"Windows beyond the table", ";TZID=\"Venezuela Standard Time\"", "America/Caracas"},
    {"display name", ";TZID=\"(UTC+10:00) Canberra, Melbourne, Sydney\"", "Australia/Sydney"},
    {"vendor path", ";TZID=/citadel.org/20210210_1/Asia/Tokyo", "Asia/Tokyo"},
    {"VTIMEZONE by RRULE", ";TZID=Custom Berlin", "Europe/Berlin"},
    {"VTIMEZONE by RDATE", ";TZID=Berlin by dates", "Europe/Berlin"},
    {"southern VTIMEZONE", ";TZID=Southern Sydney", "Australia/Sydney"},
    {"floating", "", "local"},
    {"unknown zone", ";TZID=Nowhere Standard", "local"},
};

// Walls in winter, in summer, and at both ends of both changes of the European, American and
// Australian rules of 2024.
const char* kWalls[] = {"20240115T090000", "20240701T183000", "20240331T013000", "20240331T023000",
                        "20240331T033000", "20241027T023000", "20241027T033000", "20240310T023000",
                        "20241103T013000", "20240407T023000", "20241006T023000", "20241231T235959"};

// Turns 20240331T023000 into 2024-03-31T02:30:00 for the oracle. The pieces are cut at fixed
// positions, so the input must have exactly this shape.
std::string isoOf(const char* wall) {
    const std::string w = wall;
    return w.substr(0, 4) + "-" + w.substr(4, 2) + "-" + w.substr(6, 2) + "T" + w.substr(9, 2) + ":" +
           w.substr(11, 2) + ":" + w.substr(13, 2);
}

// The parameter is the PC's zone. Forms that name a known zone must give the same instants under
// each of them.
class IcsTimeMatrix : public ::testing::TestWithParam<const char*> {};

TEST_P(IcsTimeMatrix, EveryFormLandsAtTheRightInstant) {
    test::ScopedTz tz(GetParam());
    setZoneResolver(zoneLocalToUtc);
    std::string ics = "BEGIN:VCALENDAR\r\n" + std::string(kZones);
    std::string queries;
    // Events and oracle queries are added in the same nested order, so the same index means the
    // same case in both lists.
    for (const Form& f : kForms) {
        for (const char* w : kWalls) {
            ics += "BEGIN:VEVENT\r\nUID:" + std::string(f.name) + "\r\nDTSTART" + f.params + ":" + w +
                   "\r\nEND:VEVENT\r\n";
            queries += std::string(f.oracle) + " " + isoOf(w) + "\n";
        }
    }
    // UTC and dates are the same instant wherever the PC is.
    ics += "BEGIN:VEVENT\r\nUID:Z\r\nDTSTART:20240701T183000Z\r\nEND:VEVENT\r\n";
    // A TZID of GMT must give the same instant as the Z suffix.
    ics += "BEGIN:VEVENT\r\nUID:UTC\r\nDTSTART;TZID=GMT:20240701T183000\r\nEND:VEVENT\r\n";
    // A date ignores its TZID. Paris midnight would be 22:00 UTC the day before, but midnight UTC
    // of the written day is expected.
    ics += "BEGIN:VEVENT\r\nUID:DATE\r\nDTSTART;TZID=Europe/Paris:20240701\r\nEND:VEVENT\r\n";
    ics += "END:VCALENDAR\r\n";
    // Called while tz is in force, because the "local" queries are answered in the PC's zone.
    const auto expected = test::oracleLines("zone_instants.py", queries);
    const IcsCalendar cal = parseIcs(ics);
    // The three fixed events follow the matrix. A dropped event would shift the indexes after it,
    // so the count is settled first.
    ASSERT_EQ(cal.events.size(), expected.size() + 3);
    for (size_t i = 0; i < expected.size(); ++i) {
        // Twelve walls per form: index 14 is form 1, the quoted IANA name, with wall 2, 01:30 on
        // 31 March.
        const auto& f = kForms[i / std::size(kWalls)];
        EXPECT_EQ(std::to_string(cal.events[i].start), expected[i])
            << f.name << " " << kWalls[i % std::size(kWalls)] << " on a PC in " << GetParam();
    }
    const int64_t utc = toUnixTime(2024, 7, 1, 18, 30, 0);
    EXPECT_EQ(cal.events[expected.size()].start, utc);
    EXPECT_EQ(cal.events[expected.size()].tz, "UTC");
    EXPECT_EQ(cal.events[expected.size() + 1].start, utc);
    EXPECT_EQ(cal.events[expected.size() + 2].start, toUnixTime(2024, 7, 1, 0, 0, 0));
    EXPECT_TRUE(cal.events[expected.size() + 2].allDay);
}

// The zones cover both hemispheres, half-hour offsets, and places without summer time.
INSTANTIATE_TEST_SUITE_P(PcZones, IcsTimeMatrix,
                         ::testing::Values("America/New_York", "Europe/Berlin", "Australia/Sydney",
                                           "Asia/Kolkata", "America/St_Johns", "Europe/Dublin", "UTC"),
                         [](const auto& info) {
                             std::string n = info.param;
                             // Test names may not contain a slash, so Europe/Berlin becomes
                             // Europe_Berlin.
                             for (char& c : n)
                                 if (c == '/') c = '_';
                             return n;
                         });

TEST(IcsTime, WithoutResolverTheObjectsZonesThenLocalTime) {
    test::ScopedTz tz("Asia/Kolkata");
    setZoneResolver(nullptr);
    const IcsZones none;
    int64_t out = 0;
    // No resolver and no VTIMEZONE: the PC's local time.
    ASSERT_TRUE(parseIcsTime("20240701T120000", {{"TZID", "Europe/Berlin"}}, none, out));
    // 12:00 at +5:30 is 06:30 UTC, although Berlin was named.
    EXPECT_EQ(out, toUnixTime(2024, 7, 1, 6, 30, 0));
    // The first offset applies after the change and the second before it. The standard rule below
    // is in lower case to show that rule text is read regardless of case.
    ZoneRule d{true, 7200, 3600, "FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU", "19700329T020000", {}};
    ZoneRule s{false, 3600, 7200, "freq=yearly;bymonth=10;byday=-1su", "19701025T030000", {}};
    const IcsZones berlin{{"Europe/Berlin", {d, s}}};
    ASSERT_TRUE(parseIcsTime("20240701T120000", {{"TZID", "Europe/Berlin"}}, berlin, out));
    // July falls between the two changes, so +2 applies: 12:00 becomes 10:00 UTC. The January
    // check below uses +1 and gives 11:00.
    EXPECT_EQ(out, toUnixTime(2024, 7, 1, 10, 0, 0));
    ASSERT_TRUE(parseIcsTime("20240115T120000", {{"TZID", "Europe/Berlin"}}, berlin, out));
    EXPECT_EQ(out, toUnixTime(2024, 1, 15, 11, 0, 0));
    // A rule that cannot be placed in the year leaves the standard offset in force.
    ZoneRule broken = d;
    broken.rrule = "FREQ=YEARLY;BYDAY=-1SU";
    ZoneRule brokenStd = s;
    brokenStd.rrule = "FREQ=YEARLY;BYMONTH=10;BYDAY=-1XX";
    ASSERT_TRUE(parseIcsTime("20240701T120000", {{"TZID", "X"}}, {{"X", {broken, brokenStd}}}, out));
    // 12:00 at the standard +1 is 11:00 UTC; applying the daylight offset would give 10:00.
    EXPECT_EQ(out, toUnixTime(2024, 7, 1, 11, 0, 0));
    // Only a standard observance: its offset all year.
    ASSERT_TRUE(parseIcsTime("20240701T120000", {{"TZID", "X"}}, {{"X", {s}}}, out));
    EXPECT_EQ(out, toUnixTime(2024, 7, 1, 11, 0, 0));
    // An exact IANA name goes to the resolver first, the object's own definition after it.
    setZoneResolver([](const std::string&, int64_t wall, int64_t& utc) { return utc = wall - 60, true; });
    ASSERT_TRUE(parseIcsTime("20240701T120000", {{"TZID", "Europe/Berlin"}}, berlin, out));
    EXPECT_EQ(out, toUnixTime(2024, 7, 1, 11, 59, 0));
    // A display name is looked up in the object's zones before any guess.
    ASSERT_TRUE(parseIcsTime("20240701T120000", {{"TZID", "(UTC+01:00) Berlin"}},
                             {{"(UTC+01:00) Berlin", {d, s}}}, out));
    // 10:00 instead of 11:59 shows that the object's definition was used, not the resolver.
    EXPECT_EQ(out, toUnixTime(2024, 7, 1, 10, 0, 0));
    setZoneResolver(nullptr);

    // Dashes, missing seconds and a lower-case z are each refused.
    EXPECT_FALSE(parseIcsTime("2024-01-05", {}, none, out));
    EXPECT_FALSE(parseIcsTime("20240105T0900", {}, none, out));
    EXPECT_FALSE(parseIcsTime("20240105T090000z", {}, none, out));
    // Surrounding spaces are allowed, and a date stays at midnight UTC whatever its TZID.
    ASSERT_TRUE(parseIcsTime(" 20240105 ", {{"TZID", "Asia/Tokyo"}}, none, out));
    EXPECT_EQ(out, toUnixTime(2024, 1, 5, 0, 0, 0));
    // Out-of-range fields are accepted; years before 1601 are held at 1601.
    ASSERT_TRUE(parseIcsTime("20241399T996099Z", {}, none, out));
    ASSERT_TRUE(parseIcsTime("00000101T000000Z", {}, none, out));
    EXPECT_EQ(out, kEarliestCalendarTime);
}

TEST(IcsTime, ZoneTransitions) {
    int64_t out = 0;
    ASSERT_TRUE(zoneTransition("FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU", "19700329T020000", 2024, out));
    // The result is the wall time of the change encoded as if it were UTC. The real instant in
    // Berlin would be 01:00 UTC.
    EXPECT_EQ(out, toUnixTime(2024, 3, 31, 2, 0, 0));
    ASSERT_TRUE(zoneTransition("FREQ=YEARLY;BYMONTH=11;BYDAY=1SU", "", 2024, out));
    // With no start to take the hour from, 02:00 is used.
    EXPECT_EQ(out, toUnixTime(2024, 11, 3, 2, 0, 0));
    ASSERT_TRUE(
        zoneTransition("FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=8,9,10,11,12,13,14;BYDAY=SU", "T0200", 2024, out));
    // Days 8 to 14 combined with Sunday pick the second Sunday, which is 10 March in 2024.
    EXPECT_EQ(out, toUnixTime(2024, 3, 10, 2, 0, 0));
    // A rule needs both a month and a weekday; this one lacks the month and the next the weekday.
    EXPECT_FALSE(zoneTransition("FREQ=YEARLY;BYDAY=-1SU", "", 2024, out));
    EXPECT_FALSE(zoneTransition("FREQ=YEARLY;BYMONTH=3", "", 2024, out));
    // February 2024 has four Fridays, so a fifth is a failure and not a date in March.
    EXPECT_FALSE(zoneTransition("FREQ=YEARLY;BYMONTH=2;BYDAY=5FR", "", 2024, out));
    // A month too large to hold must be refused, not wrapped into a valid one.
    EXPECT_FALSE(zoneTransition("FREQ=YEARLY;BYMONTH=99999999999999999999;BYDAY=1SU", "", 2024, out));
    // Empty pieces and those without an equals sign are skipped, keys and values are upper-cased,
    // and the later FREQ replaces the earlier one.
    const auto parts = parseRruleParts(" freq=weekly;byday=mo;;x;FREQ=DAILY\r\n");
    EXPECT_EQ(parts.at("FREQ"), "DAILY");
    EXPECT_EQ(parts.at("BYDAY"), "MO");
    EXPECT_EQ(parts.size(), 2u);
}

}  // namespace
}  // namespace kivo
