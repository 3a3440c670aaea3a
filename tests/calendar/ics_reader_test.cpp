// Reading calendar objects: invitations in the shapes common senders write, and the reader's rules for
// each property.

#include "calendar/ics_reader.h"

#include <gtest/gtest.h>

#include "calendar/ics_text.h"
#include "calendar/ics_time.h"
#include "calendar/item_cleanup.h"
#include "calendar/system_zone.h"
#include "core/activity_log.h"
#include "core/base64.h"
#include "core/date_time.h"
#include "format/calendar_text.h"
#include "format/mime_part.h"
#include "tests/calendar/oracle.h"
#include "tests/support/read_file.h"

namespace kivo {
namespace {

// Names are relative to the calendar folder under the KIVO_FIXTURES root, so a test passes the
// bare file name.
std::string fixture(const std::string& name) {
    return test::readFile(std::string(KIVO_FIXTURES) + "/calendar/" + name);
}

// Parses text expected to hold one event and returns a copy of it. A wrong count is recorded with
// EXPECT, since ASSERT cannot be used in a function that returns a value. With no event the caller
// gets a default IcsEvent, so its own field checks run on instead of indexing an empty vector.
IcsEvent only(const std::string& text) {
    IcsCalendar cal = parseIcs(text);
    EXPECT_EQ(cal.events.size(), 1u);
    return cal.events.empty() ? IcsEvent{} : cal.events[0];
}

// Wraps property lines in the smallest calendar with one event. A non-empty body must end in CRLF,
// because END:VEVENT is appended directly and would otherwise become part of the last property's
// value. No METHOD is added.
std::string vevent(const std::string& body) {
    return "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\n" + body + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

// The parameter says whether the system's zone resolver is installed (true) or none is (false).
// Both runs check the same expected values.
class Senders : public ::testing::TestWithParam<bool> {};

// With the system's resolver and without it (the object's VTIMEZONE alone), on a PC far from every sender.
TEST_P(Senders, InvitationsGiveTheirFields) {
    test::ScopedTz tz("Asia/Kolkata");
    // The resolver outlives a single parse, so both branches set it explicitly and the case does
    // not depend on what an earlier test left installed.
    if (GetParam())
        setZoneResolver(zoneLocalToUtc);
    else
        setZoneResolver(nullptr);

    IcsCalendar ex = parseIcs(fixture("exchange_windows_tzid.ics"));
    EXPECT_EQ(ex.method, "REQUEST");
    // ASSERT stops the test here, as the next line indexes the first event.
    ASSERT_EQ(ex.events.size(), 1u);
    const IcsEvent& e = ex.events[0];
    EXPECT_EQ(e.uid,
              "040000008200E00074C5B7101A82E00800000000D0B4A52E6F4FDA0100000000000000001000000"
              "04E3F9A32C5A1C9488C0F2B4F7D2A9E55");
    // 08:00 UTC is 10:00 in Berlin summer time (+2). The same wall time read in the PC's zone
    // (+5:30) would be 04:30 UTC, so a fallback to local time shows up as a wrong start.
    EXPECT_EQ(e.start, toUnixTime(2024, 7, 8, 8, 0, 0));
    EXPECT_EQ(e.end, toUnixTime(2024, 7, 8, 9, 30, 0));
    // The IANA name is expected in both runs, so naming the zone must not depend on a resolver
    // being present.
    EXPECT_EQ(e.tz, "Europe/Berlin");
    EXPECT_EQ(e.seq, 2);
    EXPECT_EQ(e.summary, "Quartalsplanung Q3");
    EXPECT_EQ(e.location, "Raum 4.12");
    EXPECT_EQ(e.description, "Quartalsplanung\n\nBitte die Zahlen mitbringen, danke.");
    EXPECT_EQ(e.organizer.email, "petra.schmidt@contoso.example");
    EXPECT_EQ(e.organizer.name, "Petra Schmidt");
    ASSERT_EQ(e.attendees.size(), 2u);
    EXPECT_EQ(e.attendees[0].email, "ann@example.org");
    EXPECT_EQ(e.attendees[0].name, "Ann Lee");
    EXPECT_TRUE(e.attendees[0].rsvp);
    EXPECT_EQ(e.attendees[1].email, "joerg@contoso.example");
    // The comma is part of the display name and must not cut the parameter's value short. The
    // umlauts are spelled as UTF-8 octets, so the comparison does not depend on the source file's
    // encoding.
    EXPECT_EQ(e.attendees[1].name, "M\xC3\xBCller, J\xC3\xB6rg");
    EXPECT_EQ(e.attendees[1].role, "opt-participant");
    EXPECT_EQ(e.alarms, std::vector<int32_t>{15});
    EXPECT_EQ(e.status, "confirmed");

    const IcsEvent dn = only(fixture("display_name_tzid.ics"));
    EXPECT_EQ(dn.start, toUnixTime(2024, 2, 12, 13, 0, 0));
    EXPECT_EQ(dn.end, dn.start + 45 * 60);
    EXPECT_EQ(dn.tz, "Europe/Amsterdam");
    EXPECT_EQ(dn.organizer.email, "jan@webcal.example");
    ASSERT_EQ(dn.attendees.size(), 2u);
    EXPECT_EQ(dn.attendees[0].partstat, "accepted");
    EXPECT_EQ(dn.attendees[1].partstat, "needs-action");
    EXPECT_FALSE(dn.attendees[1].rsvp);

    const IcsEvent g = only(fixture("iana_with_x_wr_timezone.ics"));
    // This is the day after New York leaves summer time: 14:00 UTC is 09:00 at -5. Using the
    // summer offset of -4 would give 13:00.
    EXPECT_EQ(g.start, toUnixTime(2024, 11, 4, 14, 0, 0));
    EXPECT_EQ(g.end, toUnixTime(2024, 11, 4, 14, 30, 0));
    EXPECT_EQ(g.tz, "America/New_York");
    EXPECT_EQ(g.rrule, "FREQ=WEEKLY;BYDAY=MO");
    // Excluded dates are held as instants, like the start, so they can be matched against
    // occurrences of the series. Both are Mondays of the weekly rule at the start's wall time.
    EXPECT_EQ(g.exdates,
              (std::vector<int64_t>{toUnixTime(2024, 11, 11, 14, 0, 0), toUnixTime(2024, 11, 25, 14, 0, 0)}));
    EXPECT_EQ(g.alarms, std::vector<int32_t>{10});
    EXPECT_EQ(g.location, "https://meet.example/abc-defg-hij");
    ASSERT_EQ(g.attendees.size(), 2u);
    EXPECT_EQ(g.attendees[1].name, "ann@example.org");

    const IcsEvent v = only(fixture("vendor_path_tzid.ics"));
    // Two days after the spring change in Paris, 10:30 UTC is 12:30 at +2; the winter offset would
    // give 11:30.
    EXPECT_EQ(v.start, toUnixTime(2024, 4, 2, 10, 30, 0));
    EXPECT_EQ(v.end, toUnixTime(2024, 4, 2, 12, 0, 0));
    EXPECT_EQ(v.tz, "Europe/Paris");
    EXPECT_EQ(v.summary, "D\xC3\xA9jeuner");
    EXPECT_EQ(v.seq, 1);
    EXPECT_EQ(v.alarms, std::vector<int32_t>{60});
    // Later tests expect to start without a resolver unless they install one.
    setZoneResolver(nullptr);
}

// The lambda turns the flag into the last part of the test's name, so a failure reads System or
// None instead of an index.
INSTANTIATE_TEST_SUITE_P(Resolver, Senders, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "System" : "None"; });

// An invitation as a mail carries it: the calendar part inside multipart/alternative, base64, with the same
// object attached as an .ics file further on; the message reader finds it and the calendar reads it.
TEST(IcsReader, InvitationFoundInAMessage) {
    test::ScopedTz tz("America/New_York");
    setZoneResolver(zoneLocalToUtc);
    const std::string ics = fixture("exchange_windows_tzid.ics");
    // The attachment holds a different calendar, without any event. A search that picked it
    // instead of the inline text/calendar part would fail the comparison with ics below.
    const std::string raw =
        "From: petra.schmidt@contoso.example\r\nSubject: Quartalsplanung Q3\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"outer\"\r\n\r\n--outer\r\n"
        "Content-Type: multipart/alternative; boundary=\"inner\"\r\n\r\n--inner\r\n"
        "Content-Type: text/plain; charset=utf-8\r\n\r\nPlease join.\r\n--inner\r\n"
        "Content-Type: text/calendar; charset=utf-8; method=REQUEST\r\nContent-Transfer-Encoding: "
        "base64\r\n\r\n" +
        base64Encode(ics) +
        "\r\n--inner--\r\n--outer\r\n"
        "Content-Type: application/octet-stream; name=\"invite.ics\"\r\nContent-Disposition: attachment; "
        "filename=\"invite.ics\"\r\n\r\nBEGIN:VCALENDAR\r\nX-OTHER:1\r\nEND:VCALENDAR\r\n--outer--\r\n";
    const std::string found = findCalendarText(parseMime(raw));
    // The comparison is octet for octet, so undoing the base64 must leave line ends and folds as
    // they were.
    EXPECT_EQ(found, ics);
    const IcsCalendar cal = parseIcs(found);
    EXPECT_EQ(cal.method, "REQUEST");
    ASSERT_EQ(cal.events.size(), 1u);
    EXPECT_EQ(cal.events[0].start, toUnixTime(2024, 7, 8, 8, 0, 0));
    EXPECT_EQ(cal.events[0].tz, "Europe/Berlin");
    setZoneResolver(nullptr);
}

TEST(IcsReader, MethodAndComponents) {
    // The method is trimmed and upper-cased. The VTODO has a readable DTSTART, yet must not become
    // an event.
    IcsCalendar cal = parseIcs(
        "BEGIN:VCALENDAR\r\nMETHOD: request \r\nBEGIN:VTODO\r\nDTSTART:20240101\r\n"
        "END:VTODO\r\nEND:VCALENDAR\r\n");
    EXPECT_EQ(cal.method, "REQUEST");
    EXPECT_TRUE(cal.events.empty());
    // A METHOD inside a VEVENT is not the calendar's own, so the calendar's method stays empty.
    cal = parseIcs(vevent("METHOD:CANCEL\r\nDTSTART:20240105\r\n"));
    EXPECT_EQ(cal.method, "");
    // An event without a readable start is left out; the others stay.
    cal = parseIcs(
        "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:a\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:b\r\n"
        "DTSTART:2024-01-05\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:c\r\nDTSTART:20240105\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:lost\r\nDTSTART:20240105\r\n");
    // The last event has a good start but no END:VEVENT. An event counts when its end line is
    // reached, so a cut-off object does not deliver its unfinished tail.
    ASSERT_EQ(cal.events.size(), 1u);
    EXPECT_EQ(cal.events[0].uid, "c");
}

TEST(IcsReader, StartsAndEnds) {
    const int64_t day = toUnixTime(2024, 1, 5, 0, 0, 0);
    // Eight digits alone make an all-day event; VALUE=DATE is not needed for it.
    for (const char* start : {"DTSTART;VALUE=DATE:20240105\r\n", "DTSTART:20240105\r\n"}) {
        const IcsEvent e = only(vevent(start));
        EXPECT_TRUE(e.allDay);
        // An all-day start is midnight UTC whatever the PC's zone, which is why no zone is set up
        // to this point.
        EXPECT_EQ(e.start, day);
        // With neither DTEND nor DURATION an all-day event lasts one day.
        EXPECT_EQ(e.end, day + 86400);
        EXPECT_EQ(e.tz, "");
    }
    // An end before the start, here 08:00 against 09:00, is held at the start, giving zero length.
    // An unreadable DTEND, as in the next check, gives the same.
    EXPECT_EQ(only(vevent("DTSTART:20240105T090000Z\r\nDTEND:20240105T080000Z\r\n")).end, day + 9 * 3600);
    EXPECT_EQ(only(vevent("DTSTART:20240105T090000Z\r\nDTEND:junk\r\n")).end, day + 9 * 3600);
    // When both are given, DTEND decides: 09:30, not the 10:00 that the duration would make.
    EXPECT_EQ(only(vevent("DTSTART:20240105T090000Z\r\nDURATION:PT1H\r\nDTEND:20240105T093000Z\r\n")).end,
              day + 9 * 3600 + 1800);
    EXPECT_EQ(only(vevent("DTSTART:20240105T090000Z\r\nDURATION:-PT1H\r\n")).end, day + 9 * 3600);
    // This duration fits in 64 bits by itself, but adding it to the start would overflow. The end
    // falls back to the start.
    EXPECT_EQ(only(vevent("DTSTART:20240105T090000Z\r\nDURATION:PT9223372036854775807S\r\n")).end,
              day + 9 * 3600);
    // Here the number of weeks cannot be held at all, so the duration is refused earlier, with the
    // same result.
    EXPECT_EQ(only(vevent("DTSTART:20240105T090000Z\r\nDURATION:P99999999999999999999W\r\n")).end,
              day + 9 * 3600);
    // From here on the PC's zone matters: a time without TZID or Z is local, so 09:00 in Berlin's
    // winter (+1) is 08:00 UTC. Its tz stays empty, as no zone was named.
    test::ScopedTz tz("Europe/Berlin");
    const IcsEvent floating = only(vevent("DTSTART:20240105T090000\r\n"));
    EXPECT_EQ(floating.tz, "");
    EXPECT_EQ(floating.start, day + 8 * 3600);
}

TEST(IcsReader, PropertiesAttendeesAlarmsAndExceptions) {
    // With the PC on UTC, a New York time wrongly read as local would come out as 09:00 instead of
    // 14:00.
    test::ScopedTz tz("UTC");
    setZoneResolver(zoneLocalToUtc);
    const IcsEvent e = only(vevent(
        "DTSTART;TZID=America/New_York:20240105T090000\r\n"
        "RECURRENCE-ID;TZID=America/New_York:20240105T090000\r\n"
        "EXDATE:20240112T090000,20240119T090000,junk\r\nEXDATE;TZID=Europe/Berlin:20240126T090000\r\n"
        "SUMMARY:first\r\nSUMMARY:a\\, b\\; c\\nd\r\nSTATUS:CANCELLED\r\nSEQUENCE:7\r\n"
        "ATTENDEE;PARTSTAT=ACCEPTED;ROLE=OPT-PARTICIPANT;RSVP=true:mailto:A@X.org\r\n"
        "ATTENDEE:mailto:b@x.org\r\nRRULE: FREQ=DAILY \r\n"
        "BEGIN:VALARM\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\nBEGIN:VALARM\r\nTRIGGER:-PT90S\r\nEND:VALARM\r\n"
        "BEGIN:VALARM\r\nTRIGGER:PT0S\r\nEND:VALARM\r\nBEGIN:VALARM\r\nTRIGGER;RELATED=END:-PT5M\r\nEND:"
        "VALARM\r\n"
        "BEGIN:VALARM\r\nTRIGGER;VALUE=DATE-TIME:20240105T080000Z\r\nEND:VALARM\r\n"
        "BEGIN:VALARM\r\nTRIGGER:PT10M\r\nEND:VALARM\r\n"
        "BEGIN:VALARM\r\nTRIGGER:-P99999999999W\r\nEND:VALARM\r\n"));
    EXPECT_EQ(e.start, toUnixTime(2024, 1, 5, 14, 0, 0));
    // RECURRENCE-ID goes through the same zone handling as DTSTART, so equal wall times give equal
    // instants.
    EXPECT_EQ(e.rid, e.start);
    // An EXDATE without TZID takes the zone of DTSTART: 09:00 in New York is 14:00 UTC. The one
    // naming Berlin keeps its own zone and lands at 08:00 UTC. The unreadable entry is dropped
    // without losing its neighbours.
    EXPECT_EQ(e.exdates,
              (std::vector<int64_t>{toUnixTime(2024, 1, 12, 14, 0, 0), toUnixTime(2024, 1, 19, 14, 0, 0),
                                    toUnixTime(2024, 1, 26, 8, 0, 0)}));
    // The later SUMMARY replaces the earlier one, and its escapes are resolved.
    EXPECT_EQ(e.summary, "a, b; c\nd");
    EXPECT_EQ(e.status, "cancelled");
    EXPECT_EQ(e.seq, 7);
    EXPECT_EQ(e.rrule, "FREQ=DAILY");
    ASSERT_EQ(e.attendees.size(), 2u);
    // The mailto: prefix is removed and the address lower-cased, so addresses can be compared as
    // plain strings. Parameter values such as PARTSTAT and ROLE are lower-cased as well.
    EXPECT_EQ(e.attendees[0].email, "a@x.org");
    EXPECT_EQ(e.attendees[0].partstat, "accepted");
    EXPECT_EQ(e.attendees[0].role, "opt-participant");
    EXPECT_TRUE(e.attendees[0].rsvp);
    // The second attendee has no parameters, so this and the next two lines check the defaults: no
    // answer yet, required, no reply asked for.
    EXPECT_EQ(e.attendees[1].partstat, "needs-action");
    EXPECT_EQ(e.attendees[1].role, "req-participant");
    EXPECT_FALSE(e.attendees[1].rsvp);
    // Alarms are whole minutes before the start. Of the seven, 15 minutes stays 15, 90 seconds
    // becomes 2, zero stays 0, and the huge number of weeks is held at INT32_MAX. The alarms
    // relative to the end, at a fixed time, and after the start are left out.
    EXPECT_EQ(e.alarms, (std::vector<int32_t>{15, 2, 0, INT32_MAX}));
    setZoneResolver(nullptr);

    // A VALARM outside an event, and a zone whose TZID follows its observances, give nothing.
    const IcsCalendar cal = parseIcs(
        "BEGIN:VCALENDAR\r\nBEGIN:VALARM\r\nTRIGGER:-PT5M\r\nEND:VALARM\r\n"
        "BEGIN:VTIMEZONE\r\nBEGIN:STANDARD\r\nTZOFFSETTO:+0500\r\nEND:STANDARD\r\n"
        "TZID:Late\r\nEND:VTIMEZONE\r\nBEGIN:VEVENT\r\n"
        "DTSTART;TZID=Late:20240105T090000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    ASSERT_EQ(cal.events.size(), 1u);
    EXPECT_TRUE(cal.events[0].alarms.empty());
    // The zone stays undefined, so 09:00 is read in the PC's zone, UTC. Had its +0500 been used,
    // the start would be 04:00.
    EXPECT_EQ(cal.events[0].start, toUnixTime(2024, 1, 5, 9, 0, 0));
}

// A SEQUENCE outside the 32-bit range makes the whole object unusable instead of being held at the range's
// end.
TEST(IcsReader, SequenceOutsideItsRange) {
    // The value's leading number is what counts: " 12x" gives 12, and text without digits gives 0.
    // Both ends of the 32-bit range are still accepted; one step past either is not.
    struct Row {
        const char* value;
        // False means that no event of the object may survive; seq is then not compared.
        bool read;
        int32_t seq;
    } rows[] = {
        {"2147483647", true, INT32_MAX},
        {"-2147483648", true, INT32_MIN},
        {" 12x", true, 12},
        {"none", true, 0},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999", false, 0},
        {"99999999999999999999999", false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        // The first event is sound and precedes the bad number, so events already read must be
        // discarded too, not just the one at fault.
        const IcsCalendar cal = parseIcs(
            "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\nUID:a\r\nDTSTART:20240105\r\nEND:VEVENT\r\n"
            "BEGIN:VEVENT\r\nUID:b\r\nDTSTART:20240106\r\nSEQUENCE:" +
            std::string(row.value) + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
        // The method survives even when the events are dropped.
        EXPECT_EQ(cal.method, "REQUEST");
        ASSERT_EQ(cal.events.size(), row.read ? 2u : 0u);
        if (row.read) {
            EXPECT_EQ(cal.events[1].seq, row.seq);
        }
    }
}

// However big an object is, at most 1,000 events and 10,000 excluded dates an event are read from it, and the
// log says what was left out.
TEST(IcsReader, EventsAndExcludedDatesAreBounded) {
    // The event without a start comes first to show that it does not use up a place under the cap.
    std::string text = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:no-start\r\nEND:VEVENT\r\n";
    // The loop runs to the cap inclusive, which writes one event too many.
    for (size_t i = 0; i <= kMostEventsPerMessage; ++i)
        text += "BEGIN:VEVENT\r\nUID:e" + std::to_string(i) + "\r\nDTSTART:20240105\r\nEND:VEVENT\r\n";
    IcsCalendar cal = parseIcs(text + "END:VCALENDAR\r\n");
    ASSERT_EQ(cal.events.size(), kMostEventsPerMessage);
    EXPECT_EQ(cal.events.front().uid, "e0");
    EXPECT_EQ(cal.events.back().uid, "e" + std::to_string(kMostEventsPerMessage - 1));
    // The newest log entry must be the parser's. The number is spelled out here, so a change of
    // kMostEventsPerMessage needs this text changed too.
    EXPECT_NE(recentEvents().back().msg.find("more than 1000 events"), std::string::npos);

    // Two EXDATE lines, one value past the cap.
    const int64_t first = toUnixTime(2024, 1, 6, 9, 0, 0);
    // The first line takes 6,000 dates and the second 4,001. Neither exceeds the cap alone, so the
    // test shows that the count runs across EXDATE lines.
    std::string dates[2];
    for (size_t i = 0; i <= kMostExdates; ++i)
        dates[i < 6000 ? 0 : 1] +=
            (dates[i < 6000 ? 0 : 1].empty() ? "" : ",") + icsUtcTime(first + int64_t(i) * 86400);
    cal = parseIcs(vevent("DTSTART:20240105T090000Z\r\nRRULE:FREQ=DAILY\r\nEXDATE:" + dates[0] +
                          "\r\nEXDATE:" + dates[1] + "\r\n"));
    ASSERT_EQ(cal.events.size(), 1u);
    const std::vector<int64_t>& exdates = cal.events[0].exdates;
    ASSERT_EQ(exdates.size(), kMostExdates);
    EXPECT_EQ(exdates.front(), first);
    // Index 9,999 is the last one kept; the date at index 10,000 is dropped.
    EXPECT_EQ(exdates.back(), first + int64_t(kMostExdates - 1) * 86400);
    EXPECT_NE(recentEvents().back().msg.find("more than 10000 excluded dates"), std::string::npos);
}

}  // namespace
}  // namespace kivo
