// Writing calendar objects: the lines each field gives, and objects that libical accepts (parser and
// restriction check) and python-icalendar reads back with the same values.

#include "calendar/ics_writer.h"

#include <gtest/gtest.h>
#include <libical/ical.h>

#include "calendar/ics_text.h"
#include "calendar/tz_database.h"
#include "core/date_time.h"
#include "core/json.h"
#include "tests/calendar/oracle.h"

namespace kivo {
namespace {

// The text holds that content line (after unfolding).
bool has(const std::string& text, const std::string& line) {
    std::string unfolded;
    for (size_t i = 0; i < text.size(); ++i) {
        // A folded line continues after CRLF and one space. Adding 2 here and 1 in the loop's own
        // step skips all three characters, so the two halves join with nothing between them.
        if (text.compare(i, 3, "\r\n ") == 0) {
            i += 2;
            continue;
        }
        unfolded += text[i];
    }
    // The CRLF put in front lets the very first line match too. With CRLF required on both sides,
    // a match is a whole line: "SEQUENCE:3" is not found in "SEQUENCE:30".
    return ("\r\n" + unfolded).find("\r\n" + line + "\r\n") != std::string::npos;
}

// A 90-minute meeting, 09:00 to 10:30 UTC, filled with values that need care in the output:
// separators, a backslash and a newline in the summary, quotes in the organizer's name, a line
// break in an attendee's name and a negative alarm. The zone, rule and description are left at
// their defaults.
IcsEvent meeting() {
    IcsEvent e;
    e.uid = "w-1@kivo";
    e.seq = 3;
    e.summary = "Plan, review; \\ ship\nnow";
    e.location = "Room 1";
    e.start = toUnixTime(2024, 3, 5, 9, 0, 0);
    e.end = e.start + 5400;
    e.organizer.email = "boss@example.org";
    e.organizer.name = "The \"Boss\"";
    Attendee a;
    a.email = "ann@example.org";
    a.rsvp = false;
    Attendee b;
    b.email = "bob@example.org";
    b.name = "Bob\r\nInjected:x";
    b.partstat = "accepted";
    b.role = "opt-participant";
    e.attendees = {a, b};
    e.alarms = {15, -5};
    return e;
}

// One event is changed step by step and written again, so each block inherits what the earlier
// ones set: the all-day flag and the excluded dates stay on to the end.
TEST(IcsWriter, Lines) {
    IcsEvent e = meeting();
    std::string v = writeVevent(e, "REQUEST");
    // rfind with position 0 can match at the start alone, which fixes the order of the first
    // lines. The value of DTSTAMP is not compared.
    EXPECT_EQ(v.rfind("BEGIN:VEVENT\r\nUID:w-1@kivo\r\nDTSTAMP:", 0), 0u);
    EXPECT_TRUE(has(v, "SEQUENCE:3"));
    EXPECT_TRUE(has(v, "DTSTART:20240305T090000Z"));
    EXPECT_TRUE(has(v, "DTEND:20240305T103000Z"));
    EXPECT_TRUE(has(v, "SUMMARY:Plan\\, review\\; \\\\ ship\\nnow"));
    EXPECT_TRUE(has(v, "LOCATION:Room 1"));
    // The first DESCRIPTION in the text has to be the alarm's own, so the event, which has no
    // description, writes none.
    EXPECT_EQ(v.find("DESCRIPTION:"), v.find("DESCRIPTION:Reminder"));
    EXPECT_TRUE(has(v, "STATUS:CONFIRMED"));
    // A quoted parameter value cannot hold a double quote, so those in the name become single
    // quotes.
    EXPECT_TRUE(has(v, "ORGANIZER;CN=\"The 'Boss'\":mailto:boss@example.org"));
    EXPECT_TRUE(has(
        v, "ATTENDEE;CUTYPE=INDIVIDUAL;ROLE=REQ-PARTICIPANT;PARTSTAT=NEEDS-ACTION:mailto:ann@example.org"));
    // CR and LF each turn into a space, hence the two spaces after Bob. The injected text stays
    // inside the quoted name instead of starting a line.
    EXPECT_TRUE(has(v,
                    "ATTENDEE;CUTYPE=INDIVIDUAL;ROLE=OPT-PARTICIPANT;PARTSTAT=ACCEPTED;RSVP=TRUE;CN=\"Bob  "
                    "Injected:x\":mailto:bob@example.org"));
    EXPECT_TRUE(has(v, "TRIGGER:-PT15M"));
    // The alarm of -5 minutes is raised to 0, the moment of the start.
    EXPECT_TRUE(has(v, "TRIGGER:-PT0M"));
    EXPECT_EQ(v.find("TZID"), std::string::npos);
    // Alarms are left out of replies and cancellations, but kept when the method is empty.
    EXPECT_EQ(writeVevent(e, "REPLY").find("VALARM"), std::string::npos);
    EXPECT_EQ(writeVevent(e, "CANCEL").find("VALARM"), std::string::npos);
    EXPECT_NE(writeVevent(e, "").find("VALARM"), std::string::npos);

    // All-day: dates, the end at least a day on; an override writes its RECURRENCE-ID and no RRULE.
    e.allDay = true;
    e.start = toUnixTime(2024, 1, 5, 0, 0, 0);
    // DTEND is exclusive, so an all-day event ending where it starts would cover no day; the
    // writer moves the end from 5 to 6 January.
    e.end = e.start;
    e.rid = e.start;
    e.rrule = "FREQ=DAILY";
    e.status = "tentative";
    e.exdates = {e.start + 86400, e.start + 2 * 86400};
    v = writeVevent(e, "REQUEST");
    EXPECT_TRUE(has(v, "DTSTART;VALUE=DATE:20240105"));
    EXPECT_TRUE(has(v, "DTEND;VALUE=DATE:20240106"));
    EXPECT_TRUE(has(v, "RECURRENCE-ID;VALUE=DATE:20240105"));
    EXPECT_TRUE(has(v, "EXDATE;VALUE=DATE:20240106"));
    EXPECT_TRUE(has(v, "EXDATE;VALUE=DATE:20240107"));
    EXPECT_TRUE(has(v, "STATUS:TENTATIVE"));
    EXPECT_EQ(v.find("RRULE"), std::string::npos);
    // A rid of 0 means the event is no override, so its rule is written again.
    e.rid = 0;
    e.end = e.start + 3 * 86400;
    // The rule is upper-cased and loses its space, line break and colon, which leaves MO and XY
    // run together as MOXY.
    e.rrule = "freq=weekly; byday=mo\r\nX:Y";
    v = writeVevent(e, "REQUEST");
    EXPECT_TRUE(has(v, "DTEND;VALUE=DATE:20240108"));
    EXPECT_TRUE(has(v, "RRULE:FREQ=WEEKLY;BYDAY=MOXY"));
    // Free text (a status from the server's JSON) never ends its line and starts one of its own.
    e.status = "confirmed\r\nX-EVIL:2";
    v = writeVevent(e, "REQUEST");
    EXPECT_TRUE(has(v, "STATUS:CONFIRMEDX-EVIL:2"));
    EXPECT_EQ(v.find("\nX-EVIL"), std::string::npos);
    e.summary.clear();
    e.location.clear();
    e.status.clear();
    // In a UID the line break is dropped, not replaced by spaces as in a name.
    e.uid = "a\r\nb";
    v = writeVevent(e, "REQUEST");
    EXPECT_TRUE(has(v, "SUMMARY:"));
    EXPECT_TRUE(has(v, "UID:ab"));
    EXPECT_EQ(v.find("LOCATION"), std::string::npos);
    EXPECT_TRUE(has(v, "STATUS:CONFIRMED"));

    const std::string empty = wrapVcalendar("", {});
    EXPECT_EQ(empty.find("METHOD"), std::string::npos);
    EXPECT_NE(empty.find("PRODID:-//"), std::string::npos);
    // The closing line is 13 characters and its CRLF, 15 in all, so nothing may follow it.
    EXPECT_EQ(empty.substr(empty.size() - 15), "END:VCALENDAR\r\n");
}

// A series whose times reach back further than a zone definition can describe is written in UTC.
TEST(IcsWriter, OldSeriesFallBackToUtc) {
    IcsEvent e;
    e.uid = "old@kivo";
    e.tz = "Europe/Paris";
    e.rrule = "FREQ=YEARLY";
    e.start = toUnixTime(1906, 11, 15, 9, 0, 0);
    e.end = e.start + 3600;
    std::string v = writeVevent(e, "PUBLISH");
    EXPECT_TRUE(has(v, "DTSTART:19061115T090000Z"));
    e.start = toUnixTime(2020, 11, 15, 9, 0, 0);
    e.end = e.start + 3600;
    v = writeVevent(e, "PUBLISH");
    // Paris is an hour ahead of UTC in November, so 09:00 UTC is written as 10:00 local time.
    EXPECT_TRUE(has(v, "DTSTART;TZID=Europe/Paris:20201115T100000"));
}

TEST(IcsWriter, UntilIsWrittenInUtcForTimedSeries) {
    // An empty zone name falls back to the local zone, so the test pins that to Berlin.
    test::ScopedTz tz("Europe/Berlin");
    // A bare date becomes midnight UTC without any shift; midnight in Berlin would have been 23:00
    // UTC on the 9th.
    EXPECT_EQ(rruleForWriting("FREQ=DAILY;UNTIL=20250110", false, ""), "FREQ=DAILY;UNTIL=20250110T000000Z");
    // 09:00 in a New York winter is 14:00 UTC. The same time with no zone named is read as
    // Berlin's, giving 08:00 UTC.
    EXPECT_EQ(rruleForWriting("FREQ=DAILY;UNTIL=20250110T090000", false, "America/New_York"),
              "FREQ=DAILY;UNTIL=20250110T140000Z");
    EXPECT_EQ(rruleForWriting("FREQ=DAILY;UNTIL=20250110T090000", false, ""),
              "FREQ=DAILY;UNTIL=20250110T080000Z");
    EXPECT_EQ(rruleForWriting("FREQ=DAILY;UNTIL=20250110", true, ""), "FREQ=DAILY;UNTIL=20250110");
}

// What a peer reads from our text: libical checks it against RFC 5545's restrictions for its METHOD, and
// python-icalendar reads the same fields back.
TEST(IcsWriter, PeersAcceptAndReadBack) {
    IcsEvent single = meeting();
    IcsEvent series = meeting();
    series.uid = "series-1@kivo";
    series.tz = "America/New_York";
    series.start = toUnixTime(2024, 3, 4, 14, 0, 0);  // Monday 09:00 in New York, before the change
    series.end = series.start + 1800;
    // UNTIL is inclusive: 13:00 UTC on 15 April is 09:00 in New York by then, so that Monday is
    // still part of the series.
    series.rrule = "FREQ=WEEKLY;BYDAY=MO;UNTIL=20240415T130000Z";
    series.exdates = {series.start + 7 * 86400 - 3600};  // the second Monday, 09:00 summer time
    IcsEvent allDay;
    allDay.uid = "day-1@kivo";
    allDay.allDay = true;
    allDay.start = toUnixTime(2024, 12, 24, 0, 0, 0);
    allDay.end = allDay.start + 2 * 86400;
    allDay.summary = "Holidays";
    allDay.organizer = single.organizer;
    allDay.attendees = {single.attendees[0]};
    for (const char* method : {"REQUEST", "PUBLISH", "CANCEL"}) {
        std::vector<std::string> parts;
        // Each event is a copy, so clearing the attendees for PUBLISH leaves the originals whole
        // for the comparisons further down.
        for (IcsEvent e : {single, series, allDay}) {
            if (std::string(method) == "PUBLISH") e.attendees.clear();  // a published event invites nobody
            parts.push_back(writeVevent(e, method));
        }
        const std::string ics = wrapVcalendar(method, parts);
        icalcomponent* cal = icalparser_parse_string(ics.c_str());
        ASSERT_NE(cal, nullptr) << method;
        EXPECT_EQ(icalcomponent_count_errors(cal), 0) << method << "\n" << ics;
        EXPECT_EQ(icalrestriction_check(cal), 1) << method;
        // The restriction check records what it finds as error properties inside the component, so
        // the errors are counted a second time and the component itself is printed.
        EXPECT_EQ(icalcomponent_count_errors(cal), 0) << method << "\n" << icalcomponent_as_ical_string(cal);
        icalcomponent_free(cal);
    }
    const std::string ics = wrapVcalendar(
        "REQUEST",
        {writeVevent(single, "REQUEST"), writeVevent(series, "REQUEST"), writeVevent(allDay, "REQUEST")});
    // The series is written in its own zone, with that zone's definition.
    EXPECT_TRUE(has(ics, "DTSTART;TZID=America/New_York:20240304T090000"));
    EXPECT_TRUE(has(ics, "EXDATE;TZID=America/New_York:20240311T090000"));
    EXPECT_TRUE(has(ics, "TZID:America/New_York"));
    EXPECT_TRUE(has(ics, "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU"));

    const auto lines = test::oracleLines("ics_read.py", ics);
    ASSERT_EQ(lines.size(), 3u);
    const Json a = Json::parse(lines[0]), s = Json::parse(lines[1]), d = Json::parse(lines[2]);
    EXPECT_EQ(a.get("summary").asString(), single.summary);
    EXPECT_EQ(a.get("start").asInt(), single.start);
    EXPECT_EQ(a.get("end").asInt(), single.end);
    EXPECT_EQ(a.get("organizer").asString(), "mailto:boss@example.org");
    EXPECT_EQ(a.get("attendees").at(1).asString(), "mailto:bob@example.org");
    EXPECT_EQ(a.get("alarms").at(0).asString(), "-PT15M");
    EXPECT_EQ(s.get("start").asInt(), series.start);
    EXPECT_EQ(s.get("end").asInt(), series.end);
    // The parts come back in python-icalendar's order, with UNTIL ahead of BYDAY, not in the order
    // they were written.
    EXPECT_EQ(s.get("rrule").asString(), "FREQ=WEEKLY;UNTIL=20240415T130000Z;BYDAY=MO");
    EXPECT_EQ(s.get("exdates").at(0).asInt(), series.exdates[0]);
    EXPECT_EQ(d.get("start").asString(), "2024-12-24");
    EXPECT_EQ(d.get("end").asString(), "2024-12-26");
}

// Zones without daylight saving, zones whose rules changed, and the southern hemisphere all give a
// definition under which libical finds the same offsets as the system's database.
TEST(IcsWriter, TimezoneDefinitionsMatchTheDatabase) {
    struct {
        const char* zone;
        int from, to;
    } cases[] = {{"Asia/Kolkata", 2019, 2030},      {"Australia/Sydney", 2019, 2030},
                 {"Europe/Dublin", 2019, 2030},     {"America/St_Johns", 2019, 2030},
                 {"America/Sao_Paulo", 2015, 2030}, {"Africa/Casablanca", 2019, 2030},
                 {"Pacific/Auckland", 2019, 2030},  {"America/New_York", 1985, 2040},
                 {"Europe/Berlin", 1975, 2045}};
    for (const auto& c : cases) {
        // The definition starts in June of the first year while sampling starts the next January,
        // so the samples lie well inside the range it was asked to cover.
        const std::string vtz =
            writeVtimezone(c.zone, toUnixTime(c.from, 6, 1, 0, 0, 0), toUnixTime(c.to, 1, 1, 0, 0, 0));
        ASSERT_FALSE(vtz.empty()) << c.zone;
        icalcomponent* comp = icalparser_parse_string(vtz.c_str());
        ASSERT_NE(comp, nullptr) << c.zone;
        icaltimezone* tz = icaltimezone_new();
        // From here the zone owns the component, so it is not freed separately.
        ASSERT_TRUE(icaltimezone_set_component(tz, comp)) << c.zone;
        const Zone* system = findZone(c.zone);
        // Steps of five days and a little over an hour move the time of day along with the date,
        // so the samples do not all fall at the same hour.
        for (int64_t t = toUnixTime(c.from + 1, 1, 1, 0, 0, 0); t < toUnixTime(c.to, 1, 1, 0, 0, 0);
             t += 86400 * 5 + 3607) {
            icaltimetype u = icaltime_from_timet_with_zone(time_t(t), 0, icaltimezone_get_utc_timezone());
            int dst = 0;
            ASSERT_EQ(icaltimezone_get_utc_offset_of_utc_time(tz, &u, &dst), zoneOffsetAt(system, t))
                << c.zone << " at " << icsUtcTime(t);
        }
        icaltimezone_free(tz, 1);
    }
}

}  // namespace
}  // namespace kivo
