// Expanding 1,000 recurring series over a ten-year window, against dateutil.rrule (Python) and libical's
// icalrecur_iterator doing the same expansion, and listing one month of a 5,000-event calendar (from the
// events in memory and from the store). A timer program: each figure is the median of several runs.

#include <libical/ical.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/timing.h"
#include "calendar/civil_time.h"
#include "calendar/occurrences.h"
#include "calendar/recurrence.h"
#include "calendar/tz_database.h"
#include "core/date_time.h"
#include "store/store.h"

namespace {

using kivo::bench::Clock;
using kivo::bench::median;
using kivo::bench::msSince;

// Generates a fixed set of recurring series, has three libraries expand it, and prints each one's
// median time beside the number of starts it found, so that a difference in the work done shows up
// next to the times. The series are kept as zone, wall time and rule text, and each expansion
// converts them to its own library's form. The second half lists one month of a generated
// calendar, first from a vector and then from a database filled with the same events, over the
// same window.
struct Series {
    const char* zone;
    // Local wall-clock time in `zone`, stored as if it were UTC: 09:30 in Berlin is held as the
    // timestamp of 09:30 UTC. It has to be converted before it can be compared with kFrom or kTo.
    int64_t wall;
    std::string rule;
};

// The remainders of i pick each part, so every run gets the same series. For i = 5 that is
// Europe/Berlin, 2020-06-06 13:30, and the last weekday of each month.
std::vector<Series> makeSeries() {
    const char* zones[] = {"America/New_York", "Europe/Berlin", "Australia/Sydney", "Asia/Kolkata"};
    const char* rules[] = {"FREQ=DAILY",
                           "FREQ=WEEKLY;BYDAY=MO,WE,FR",
                           "FREQ=WEEKLY;INTERVAL=2;BYDAY=TU",
                           "FREQ=MONTHLY;BYDAY=-1FR",
                           "FREQ=MONTHLY;BYMONTHDAY=1,15",
                           "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1",
                           "FREQ=YEARLY;BYMONTH=3;BYDAY=2SU",
                           "FREQ=DAILY;INTERVAL=3;COUNT=500",
                           "FREQ=WEEKLY;BYDAY=TH;UNTIL=20270101T000000Z",
                           "FREQ=YEARLY"};
    std::vector<Series> out;
    for (int i = 0; i < 1000; ++i)
        out.push_back({zones[i % 4],
                       kivo::toUnixTime(2020, 1 + i % 12, 1 + i % 28, 8 + i % 10, (i % 2) * 30, 0),
                       rules[i % 10]});
    return out;
}

// All series start in 2020 after this instant, so the lower bound cuts nothing off; the libical
// and dateutil loops therefore test only the upper one.
const int64_t kFrom = kivo::toUnixTime(2020, 1, 1, 0, 0, 0);
const int64_t kTo = kivo::toUnixTime(2030, 1, 1, 0, 0, 0);

size_t kivoExpand(const std::vector<Series>& series) {
    size_t n = 0;
    for (const Series& s : series) {
        // Series 1 is 2020-02-02 09:30 in Berlin, which becomes 08:30 UTC. The zone lookup is
        // inside the timed work, as it is for the other libraries.
        const int64_t start = kivo::zoneWallToUtc(kivo::findZone(s.zone), s.wall);
        n += kivo::expandRrule(start, start + 3600, false, s.rule, {}, kFrom, kTo, s.zone).size();
    }
    return n;
}

size_t libicalExpand(const std::vector<Series>& series) {
    size_t n = 0;
    for (const Series& s : series) {
        icalrecurrencetype recur = icalrecurrencetype_from_string(s.rule.c_str());
        icaltimezone* zone = icaltimezone_get_builtin_timezone(s.zone);
        // With no zone given, the timestamp is split into its fields unshifted, which yields the
        // wall time. The zone is attached afterwards, so the iterator steps in local time and
        // keeps the hour across clock changes.
        icaltimetype start = icaltime_from_timet_with_zone(time_t(s.wall), 0, nullptr);
        start.zone = zone;
        icalrecur_iterator* it = icalrecur_iterator_new(recur, start);
        size_t k = 0;
        // A null time marks the end of a rule with COUNT or UNTIL; the open-ended rules stop only
        // through the break below.
        for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t);
             t = icalrecur_iterator_next(it)) {
            // The order matters: a start at or past kTo leaves the loop uncounted, while the
            // 1,500th is counted and then ends it. A plain daily rule would otherwise give over
            // 3,000 starts. The Python script applies the same two limits.
            if (icaltime_as_timet_with_zone(t, zone) >= kTo || ++k == 1500) break;
        }
        n += k;
        icalrecur_iterator_free(it);
    }
    return n;
}

// Writes the script and the series to files, runs Python on them and returns its one line of
// output, "median count". Python times itself, so starting the interpreter and reading the rows
// stay out of the figure.
std::string dateutilMs(const std::vector<Series>& series, int runs) {
    std::string script = "/tmp/kivo_rrule_bench.py";
    FILE* f = fopen(script.c_str(), "w");
    fputs(
        "import sys, time, datetime, zoneinfo\nfrom dateutil import rrule\n"
        "rows=[l.rstrip('\\n').split('|') for l in sys.stdin]\n"
        "lo=datetime.datetime(2020,1,1,tzinfo=datetime.timezone.utc); "
        "hi=datetime.datetime(2030,1,1,tzinfo=datetime.timezone.utc)\n"
        "times=[]\n"
        "for run in range(int(sys.argv[1])):\n"
        "  t=time.perf_counter(); n=0\n"
        "  for zone, start, rule in rows:\n"
        "    tz=zoneinfo.ZoneInfo(zone)\n"
        "    r=rrule.rrulestr(rule, dtstart=datetime.datetime.fromisoformat(start).replace(tzinfo=tz), "
        "cache=False)\n"
        "    k=0\n"
        "    for dt in r:\n"
        "      if dt>=hi: break\n"
        "      k+=1\n"
        "      if k==1500: break\n"
        "    n+=k\n"
        "  times.append((time.perf_counter()-t)*1000)\n"
        "times.sort(); print('%.1f %d' % (times[len(times)//2], n))\n",
        f);
    fclose(f);
    std::string input = "/tmp/kivo_rrule_bench.txt";
    f = fopen(input.c_str(), "w");
    for (const Series& s : series) {
        const kivo::CivilTime c = kivo::utcDateTime(s.wall);
        // One row per series, split again at '|' by the script; no zone or rule here contains that
        // character. The seconds can be a fixed 00 because the starts fall on whole or half hours.
        fprintf(f, "%s|%04d-%02d-%02dT%02d:%02d:00|%s\n", s.zone, c.year, c.month, c.day, c.hour, c.minute,
                s.rule.c_str());
    }
    fclose(f);
    std::string cmd = "/usr/bin/python3 " + script + " " + std::to_string(runs) + " < " + input;
    FILE* p = popen(cmd.c_str(), "r");
    // Zeroed so that a failed start or an empty output leaves an empty string, and the report is
    // still printed without this figure.
    char buf[128] = {0};
    if (p && fgets(buf, sizeof buf, p)) {
    }
    if (p) pclose(p);
    std::string out = buf;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// Starts are spread over 2022 to 2025, so a listing of one month has to pass over many events that
// lie outside it.
std::vector<kivo::CalEvent> monthCalendar() {
    std::vector<kivo::CalEvent> events;
    const char* rules[] = {"FREQ=WEEKLY;BYDAY=MO", "FREQ=DAILY;COUNT=30", "FREQ=MONTHLY;BYMONTHDAY=15",
                           "FREQ=WEEKLY;INTERVAL=2;BYDAY=TU,TH", "FREQ=YEARLY"};
    for (int i = 0; i < 5000; ++i) {
        kivo::CalEvent e;
        e.sid = std::to_string(i);
        e.uid = e.sid + "@bench";
        e.title = "Event " + std::to_string(i);
        e.start = kivo::toUnixTime(2022 + i % 4, 1 + i % 12, 1 + i % 28, 9 + i % 8, 0, 0);
        e.end = e.start + 3600;
        e.tz = i % 3 ? "Europe/Berlin" : "America/New_York";
        // i is a multiple of 5 here, so i % 5 would pick the first rule each time; dividing first
        // walks through them. Event 5 gets rule 1, event 10 rule 2, event 25 rule 0 again.
        if (i % 5 == 0) e.rrule = rules[i / 5 % 5];  // a fifth of the events repeat
        if (i % 50 == 0) e.alarms = {15};
        events.push_back(std::move(e));
    }
    // The years cycle from one event to the next, so the list is far from ordered by start until
    // this sort. Events with equal starts may end up in any order.
    std::sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    return events;
}

}  // namespace

int main() {
    setenv("TZ", "Europe/Berlin", 1);
    const auto series = makeSeries();
    std::vector<double> kivoMs, icalMs;
    size_t nKivo = 0, nIcal = 0;
    // The two libraries take turns within each run, so a slow spell of the machine tends to touch
    // both. The odd number of runs leaves one middle value.
    for (int run = 0; run < 7; ++run) {
        auto t = Clock::now();
        nKivo = kivoExpand(series);
        kivoMs.push_back(msSince(t));
        t = Clock::now();
        nIcal = libicalExpand(series);
        icalMs.push_back(msSince(t));
    }
    std::printf(
        "expand 1000 series over 10 years: kivo %.1f ms (%zu starts), libical %.1f ms (%zu), dateutil %s "
        "(ms, starts)\n",
        median(kivoMs), nKivo, median(icalMs), nIcal, dateutilMs(series, 3).c_str());

    const auto events = monthCalendar();
    const int64_t from = kivo::toUnixTime(2025, 6, 1, 0, 0, 0), to = kivo::toUnixTime(2025, 7, 1, 0, 0, 0);
    std::vector<double> listMs;
    size_t n = 0;
    for (int run = 0; run < 21; ++run) {
        const auto t = Clock::now();
        n = kivo::listOccurrences(events, from, to).size();
        listMs.push_back(msSince(t));
    }
    std::printf("month of a 5000-event calendar from memory: %.2f ms (%zu occurrences)\n", median(listMs), n);

    const std::string dir = "/tmp/kivo-bench-store";
    // Clears what an interrupted run may have left, since old events in the database would add to
    // the listing.
    std::system(("rm -rf " + dir + " && mkdir -p " + dir).c_str());
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    {
        // The inner block closes the store before its folder is deleted.
        kivo::Store store(dir + "/kivo.sqlite");
        // Taken by value: the ids are cleared on the copy, and `events` stays as it was. Saving
        // happens before the timed runs and is not part of the figure.
        for (kivo::CalEvent e : events) {
            e.sid.clear();
            e.uid.clear();
            store.saveEvent(e);
        }
        std::vector<double> storeMs;
        for (int run = 0; run < 21; ++run) {
            const auto t = Clock::now();
            // Same window as the listing from memory, so the two occurrence counts can be
            // compared.
            n = kivo::listOccurrences(store, from, to).size();
            storeMs.push_back(msSince(t));
        }
        std::printf("month of a 5000-event calendar from the store: %.2f ms (%zu occurrences)\n",
                    median(storeMs), n);
    }
    std::system(("rm -rf " + dir).c_str());
    return 0;
}
