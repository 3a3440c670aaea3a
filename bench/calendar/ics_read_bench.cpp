// Reading 5 MiB of calendars, 10,000 invitations with time zones (Windows names with their VTIMEZONE, IANA
// names, UTC, all-day events, attendees, alarms and exceptions), against libical parsing the same bytes.
// They come as ten objects of 1,000 events, the most the reader takes from one.

#include <benchmark/benchmark.h>
#include <libical/ical.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "calendar/ics_reader.h"
#include "calendar/system_zone.h"

namespace {

// Times two parsers over one set of generated calendar texts, so both figures rest on identical
// bytes. The set is built on the first call of calendars() and kept for the life of the process.
// Each benchmark iteration parses the whole set from start to end, and throughput is the iteration
// count times the size of the set, which makes the two results comparable.
const char* kZones =
    "BEGIN:VTIMEZONE\r\nTZID:W. Europe Standard Time\r\nBEGIN:STANDARD\r\nDTSTART:16010101T030000\r\n"
    "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nRRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH=10\r\n"
    "END:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:16010101T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
    "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH=3\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n"
    "BEGIN:VTIMEZONE\r\nTZID:Custom "
    "Zone\r\nBEGIN:STANDARD\r\nDTSTART:19701101T020000\r\nTZOFFSETFROM:-0400\r\n"
    "TZOFFSETTO:-0500\r\nRRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\nEND:STANDARD\r\nBEGIN:DAYLIGHT\r\n"
    "DTSTART:19700308T020000\r\nTZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY="
    "2SU\r\n"
    "END:DAYLIGHT\r\nEND:VTIMEZONE\r\n";

// The lambda runs once, when the static is initialised; later calls return the same vector by
// reference, so nothing is generated again.
const std::vector<std::string>& calendars() {
    static const std::vector<std::string> texts = [] {
        // The empty entry, index 3, goes with the trailing Z in `utc`, as i % 5 picks both: event
        // 3 starts at 20240404T093000Z, event 1 at 20240202T093000 with TZID=America/New_York. The
        // last name is quoted because it contains a colon and commas.
        const char* tzids[] = {";TZID=W. Europe Standard Time", ";TZID=America/New_York", ";TZID=Custom Zone",
                               "", ";TZID=\"(UTC+10:00) Canberra, Melbourne, Sydney\""};
        std::vector<std::string> out;
        std::string s;
        for (int i = 0; i < 10000; ++i) {
            // A new object starts at each multiple of the limit. The finished one is pushed first,
            // except at i = 0, where there is none yet; the last object is pushed after the loop.
            if (i % int(kivo::kMostEventsPerMessage) == 0) {
                if (i) out.push_back(s + "END:VCALENDAR\r\n");
                s = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//EN\r\nMETHOD:PUBLISH\r\n";
                // Repeated in each object, because a TZID refers to a VTIMEZONE in its own object;
                // without it "Custom Zone" would have no definition.
                s += kZones;
            }
            char day[32];
            // Days stop at 28, so the date exists in whichever month it falls: i = 27 gives
            // 20240428, i = 28 gives 20240501.
            std::snprintf(day, sizeof day, "2024%02d%02d", 1 + i % 12, 1 + i % 28);
            const std::string tz = tzids[i % 5];
            const bool allDay = i % 17 == 0;
            const std::string utc = i % 5 == 3 ? "Z" : "";
            s += "BEGIN:VEVENT\r\nUID:" + std::to_string(i) + "-5f2c9a7e@bench.example\r\n";
            s += "DTSTAMP:20240101T000000Z\r\nSEQUENCE:" + std::to_string(i % 4) + "\r\n";
            if (allDay) {
                s += "DTSTART;VALUE=DATE:" + std::string(day) + "\r\nDTEND;VALUE=DATE:" + day + "\r\n";
            } else {
                s += "DTSTART" + tz + ":" + day + "T093000" + utc + "\r\nDTEND" + tz + ":" + day + "T103000" +
                     utc + "\r\n";
            }
            if (i % 7 == 0)
                s += "RRULE:FREQ=WEEKLY;BYDAY=MO,WE;COUNT=20\r\nEXDATE" + tz + ":" + day + "T093000" + utc +
                     "\r\n";
            s += "SUMMARY:Review " + std::to_string(i) + "\\, with notes\r\n";
            if (i % 2) s += "LOCATION:Conference room " + std::to_string(i % 40) + "\\; building B\r\n";
            // The line is folded inside a word: unfolding has to drop the CRLF and the space after
            // it to get "tea" back.
            s += "DESCRIPTION:Agenda: status of the quarter\\, open questions\\, next steps.\\nCaf\xC3\xA9 "
                 "and t\r\n"
                 " ea will be served.\r\n";
            if (i % 2 == 0) s += "ORGANIZER;CN=Petra Schmidt:mailto:petra.schmidt@contoso.example\r\n";
            s += "ATTENDEE;ROLE=REQ-PARTICIPANT;PARTSTAT=NEEDS-ACTION;RSVP=TRUE;CN=Ann "
                 "Lee:mailto:ann@example.org\r\n";
            s += "STATUS:CONFIRMED\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Reminder\r\nTRIGGER:-"
                 "PT15M\r\n"
                 "END:VALARM\r\nEND:VEVENT\r\n";
        }
        out.push_back(s + "END:VCALENDAR\r\n");
        return out;
    }();
    return texts;
}

int64_t totalBytes() {
    int64_t n = 0;
    for (const std::string& text : calendars()) n += int64_t(text.size());
    return n;
}

void kivoParseIcs(benchmark::State& state) {
    // Pins the process's local zone before any parsing, so the run does not depend on the
    // machine's setting.
    setenv("TZ", "Europe/Berlin", 1);
    kivo::installZoneResolver();
    for (auto _ : state)
        for (const std::string& text : calendars()) benchmark::DoNotOptimize(kivo::parseIcs(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * totalBytes());
    state.counters["MiB"] = double(totalBytes()) / (1 << 20);
}
BENCHMARK(kivoParseIcs)->Unit(benchmark::kMillisecond);

void libicalParse(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& text : calendars()) {
            // The caller owns the returned tree. Freeing it inside the timed loop keeps memory
            // flat and matches the other benchmark, where the parse result is a temporary
            // destroyed in each round.
            icalcomponent* c = icalparser_parse_string(text.c_str());
            benchmark::DoNotOptimize(c);
            icalcomponent_free(c);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * totalBytes());
}
BENCHMARK(libicalParse)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
