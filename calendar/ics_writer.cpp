#include "calendar/ics_writer.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <ctime>
#include <map>

#include "calendar/civil_time.h"
#include "calendar/ics_text.h"
#include "calendar/ics_time.h"
#include "calendar/tz_database.h"
#include "calendar/zone_names.h"
#include "core/ascii.h"
#include "core/date_time.h"
#include "core/text.h"
#include "core/version.h"

namespace kivo {

namespace {

bool describableZone(const Zone* zone, int64_t from, int64_t to);

// The zone a recurring timed series is written in, or null to write it in UTC: also when its times reach
// back further than a zone definition can describe.
const Zone* seriesZone(const IcsEvent& e) {
    if (e.allDay || e.rid != 0 || e.rrule.empty() || e.tz.empty()) return nullptr;
    const std::string name = normalizeTzid(e.tz);
    if (name.empty() || name == "UTC") return nullptr;
    const Zone* zone = findZone(name);
    int64_t from = e.start, to = std::max(e.start, e.end);
    for (int64_t x : e.exdates) from = std::min(from, x), to = std::max(to, x);
    return zone && describableZone(zone, from, to) ? zone : nullptr;
}

// Text that goes into a content line as it is: no CR or LF may end the line early.
std::string withoutLineBreaks(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '\r' && c != '\n') out.push_back(c);
    return out;
}

// The content lines as written: every value comes from the caller, the server or a received invitation,
// so a line is cleaned of CR and LF as a whole (none can end it early and start a line of its own), then
// folded.
std::string writtenLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += foldIcsLine(withoutLineBreaks(line));
    return out;
}

std::string wallText(int64_t wall) {
    std::string t = icsUtcTime(wall);
    t.pop_back();  // no Z: a time in the named zone
    return t;
}

std::string offsetText(int seconds) {
    const char sign = seconds < 0 ? '-' : '+';
    const int a = std::abs(seconds);
    char buf[16];
    if (a % 60)
        std::snprintf(buf, sizeof buf, "%c%02d%02d%02d", sign, a / 3600, a / 60 % 60, a % 60);
    else
        std::snprintf(buf, sizeof buf, "%c%02d%02d", sign, a / 3600, a / 60 % 60);
    return buf;
}

// Readers keep a bounded number of observances per zone (ours 64): a zone is written with at most this
// many single changes before its yearly rules, the latest ones.
constexpr size_t kMaxWrittenChanges = 48;

struct YearlyRule {
    int month = 0, weekday = 0, n = 0;
    int64_t timeOfDay = 0;  // local, before the change
};

int64_t predict(const YearlyRule& r, int year, int offsetFrom) {
    const int day = nthWeekdayOfMonth(year, r.month, r.weekday, r.n);
    if (day == 0) return INT64_MIN;
    return toUnixTime(year, r.month, day, 0, 0, 0) + r.timeOfDay - offsetFrom;
}

void addObservance(std::vector<std::string>& lines, const ZoneChange& c, const std::string& rrule) {
    lines.push_back(c.daylight ? "BEGIN:DAYLIGHT" : "BEGIN:STANDARD");
    lines.push_back("TZOFFSETFROM:" + offsetText(c.offsetFrom));
    lines.push_back("TZOFFSETTO:" + offsetText(c.offsetTo));
    std::string abbrev;
    for (char ch : c.abbrev)
        if (isAsciiAlnum(ch) || ch == '+' || ch == '-') abbrev.push_back(ch);
    if (!abbrev.empty()) lines.push_back("TZNAME:" + abbrev);
    lines.push_back("DTSTART:" + wallText(c.at + c.offsetFrom));
    if (!rrule.empty()) lines.push_back("RRULE:" + rrule);
    lines.push_back(c.daylight ? "END:DAYLIGHT" : "END:STANDARD");
}

}  // namespace

std::string rruleForWriting(const std::string& rrule, bool allDay, const std::string& zone) {
    std::string clean;
    for (char c : upper(rrule))
        if (isAsciiAlnum(c) || c == '+' || c == ',' || c == '-' || c == ';' || c == '=') clean.push_back(c);
    if (allDay) return clean;
    std::vector<std::string> parts = split(clean, ';');
    for (std::string& part : parts) {
        if (part.rfind("UNTIL=", 0) != 0) continue;
        const std::string value = part.substr(6);
        int64_t wall = 0;
        bool isDate = false, isUtc = false;
        if (!parseIcsWallTime(value, wall, &isDate, &isUtc) || isUtc) continue;
        int64_t until = wall;
        if (!isDate) {
            const Zone* z = findZone(normalizeTzid(zone));
            until = z ? zoneWallToUtc(z, wall) : zoneWallToUtc(localZone(), wall);
        }
        part = "UNTIL=" + icsUtcTime(until);
    }
    return join(parts, ";");
}

std::string writeVevent(const IcsEvent& e, const std::string& method) {
    std::vector<std::string> lines;
    lines.reserve(24);
    lines.push_back("BEGIN:VEVENT");
    lines.push_back("UID:" + e.uid);
    lines.push_back("DTSTAMP:" + icsUtcTime(int64_t(std::time(nullptr))));
    lines.push_back("SEQUENCE:" + std::to_string(e.seq));
    const Zone* zone = seriesZone(e);
    const std::string tzParam = zone ? ";TZID=" + zoneName(zone) : "";
    auto timeValue = [&](int64_t t) {
        return zone ? tzParam + ":" + wallText(zoneUtcToWall(zone, t)) : ':' + icsUtcTime(t);
    };
    if (e.allDay) {
        lines.push_back("DTSTART;VALUE=DATE:" + icsDate(e.start));
        lines.push_back("DTEND;VALUE=DATE:" + icsDate(std::max(e.end, e.start + 86400)));
    } else {
        lines.push_back("DTSTART" + timeValue(e.start));
        lines.push_back("DTEND" + timeValue(e.end));
    }
    if (e.rid != 0)
        lines.push_back(e.allDay ? "RECURRENCE-ID;VALUE=DATE:" + icsDate(e.rid)
                                 : "RECURRENCE-ID:" + icsUtcTime(e.rid));
    if (!e.rrule.empty() && e.rid == 0)
        lines.push_back("RRULE:" + rruleForWriting(e.rrule, e.allDay, zone ? zoneName(zone) : std::string()));
    for (int64_t x : e.exdates)
        lines.push_back(e.allDay ? "EXDATE;VALUE=DATE:" + icsDate(x) : "EXDATE" + timeValue(x));
    lines.push_back("SUMMARY:" + escapeIcsText(e.summary));
    if (!e.location.empty()) lines.push_back("LOCATION:" + escapeIcsText(e.location));
    if (!e.description.empty()) lines.push_back("DESCRIPTION:" + escapeIcsText(e.description));
    lines.push_back("STATUS:" + upper(e.status.empty() ? "confirmed" : e.status));
    auto paramText = [](const std::string& text) {
        std::string out;
        for (char c : upper(text))
            if (isAsciiAlnum(c) || c == '-') out.push_back(c);
        return out;
    };
    if (!e.organizer.email.empty())
        lines.push_back("ORGANIZER" + cnParam(e.organizer.name) + ":mailto:" + e.organizer.email);
    for (const Attendee& a : e.attendees) {
        std::string line =
            "ATTENDEE;CUTYPE=INDIVIDUAL;ROLE=" + paramText(a.role.empty() ? "req-participant" : a.role);
        line += ";PARTSTAT=" + paramText(a.partstat.empty() ? "needs-action" : a.partstat);
        if (a.rsvp) line += ";RSVP=TRUE";
        line += cnParam(a.name) + ":mailto:" + a.email;
        lines.push_back(std::move(line));
    }
    if (method != "REPLY" && method != "CANCEL") {
        for (int32_t m : e.alarms) {
            lines.push_back("BEGIN:VALARM");
            lines.push_back("ACTION:DISPLAY");
            lines.push_back("DESCRIPTION:Reminder");
            lines.push_back("TRIGGER:-PT" + std::to_string(std::max(m, 0)) + "M");
            lines.push_back("END:VALARM");
        }
    }
    lines.push_back("END:VEVENT");
    return writtenLines(lines);
}

namespace {

// How a zone is described for times from `from` through `to`: its yearly rules from the first year that
// follows them (regularFrom; INT_MAX when it keeps none), and every single change before that.
struct ZoneDescription {
    int64_t begin = 0;
    int regularFrom = INT_MAX;
    YearlyRule rules[2];
    std::vector<ZoneChange> firstRegular;  // the two changes of regularFrom
    std::vector<ZoneChange> earlier;
};

ZoneDescription describeZone(const Zone* zone, int64_t from, int64_t to) {
    ZoneDescription d;
    // The zone files list changes up to 2037 and later years repeat their rules.
    const int lo = std::clamp(utcDateTime(from).year - 1, 1601, 2036);
    const int hi = std::clamp(utcDateTime(std::max(from, to)).year, lo, 2036);
    d.begin = toUnixTime(lo, 1, 1, 0, 0, 0);
    const auto changes = zoneChanges(zone, d.begin, toUnixTime(2038, 1, 1, 0, 0, 0));
    auto yearOf = [](const ZoneChange& c) { return utcDateTime(c.at).year; };
    auto changesIn = [&](int year) {
        std::vector<ZoneChange> out;
        for (const auto& c : changes)
            if (yearOf(c) == year) out.push_back(c);
        return out;
    };

    // The yearly rules of `hi` (one for each change), when every year from there through 2037 follows
    // them; then as many earlier years as follow them too.
    const std::vector<ZoneChange> ruleYear = changesIn(hi);
    auto follows = [&](int year) {
        const auto cs = changesIn(year);
        if (cs.size() != 2) return false;
        for (size_t k = 0; k < 2; ++k)
            if (cs[k].daylight != ruleYear[k].daylight || cs[k].offsetFrom != ruleYear[k].offsetFrom ||
                cs[k].offsetTo != ruleYear[k].offsetTo ||
                predict(d.rules[k], year, cs[k].offsetFrom) != cs[k].at)
                return false;
        return true;
    };
    if (ruleYear.size() == 2) {
        bool found[2] = {false, false};
        for (size_t k = 0; k < 2; ++k) {
            const ZoneChange& c = ruleYear[k];
            const CivilTime local = utcDateTime(c.at + c.offsetFrom);
            const int last = daysInMonth(local.year, local.month);
            for (int n : {local.day + 7 > last ? -1 : (local.day - 1) / 7 + 1, (local.day - 1) / 7 + 1}) {
                d.rules[k] = {local.month, local.weekday, n,
                              local.hour * 3600 + local.minute * 60 + local.second};
                bool all = true;
                for (int y = hi; y <= 2037 && all; ++y) {
                    const auto cs = changesIn(y);
                    all = cs.size() == 2 && cs[k].daylight == c.daylight &&
                          predict(d.rules[k], y, c.offsetFrom) == cs[k].at;
                }
                if (all) {
                    found[k] = true;
                    break;
                }
            }
        }
        if (found[0] && found[1]) {
            d.regularFrom = hi;
            while (d.regularFrom > lo && follows(d.regularFrom - 1)) --d.regularFrom;
            d.firstRegular = changesIn(d.regularFrom);
        }
    }
    for (const auto& c : changes)
        if (yearOf(c) < d.regularFrom) d.earlier.push_back(c);
    return d;
}

bool describableZone(const Zone* zone, int64_t from, int64_t to) {
    return describeZone(zone, from, to).earlier.size() <= kMaxWrittenChanges;
}

}  // namespace

std::string writeVtimezone(const std::string& name, int64_t from, int64_t to) {
    const Zone* zone = findZone(name);
    if (!zone) return {};
    ZoneDescription d = describeZone(zone, from, to);
    std::vector<std::string> lines{"BEGIN:VTIMEZONE", "TZID:" + zoneName(zone)};
    // Before the yearly rules (or without them): what is in force before the first change written, then
    // each change; at most the last kMaxWrittenChanges, as readers keep only so many observances.
    if (d.regularFrom > utcDateTime(d.begin).year) {
        std::vector<ZoneChange>& earlier = d.earlier;
        if (earlier.size() > kMaxWrittenChanges)
            earlier.erase(earlier.begin(), earlier.end() - kMaxWrittenChanges);
        ZoneChange before = zoneStateAt(zone, earlier.empty() ? d.begin : earlier.front().at - 1);
        before.at = earlier.empty()
                        ? d.begin
                        : std::min(toUnixTime(utcDateTime(earlier.front().at).year, 1, 1, 0, 0, 0),
                                   earlier.front().at - 86400);
        addObservance(lines, before, "");
        for (const auto& c : earlier) addObservance(lines, c, "");
    }
    // The yearly rules come last, so readers that take the last observance of each kind find them.
    if (d.regularFrom != INT_MAX) {
        static constexpr const char* kCodes[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
        for (size_t k = 0; k < 2; ++k)
            addObservance(lines, d.firstRegular[k],
                          "FREQ=YEARLY;BYMONTH=" + std::to_string(d.rules[k].month) +
                              ";BYDAY=" + std::to_string(d.rules[k].n) + kCodes[d.rules[k].weekday]);
    }
    lines.push_back("END:VTIMEZONE");
    return writtenLines(lines);
}

std::string wrapVcalendar(const std::string& method, const std::vector<std::string>& components) {
    std::string out = "BEGIN:VCALENDAR\r\n";
    out += "PRODID:-//" KIVO_MAKER_DOMAIN "//Kivo for Linux ";
    out += kVersion;
    out += "//EN\r\nVERSION:2.0\r\nCALSCALE:GREGORIAN\r\n";
    if (!method.empty()) out += "METHOD:" + withoutLineBreaks(method) + "\r\n";
    // The zones the components' times are written in, each over the span of those times.
    std::map<std::string, std::pair<int64_t, int64_t>> zones;
    for (const std::string& component : components) {
        forEachIcsLine(component, [&zones](IcsLine& line) {
            auto tz = line.params.find("TZID");
            if (tz == line.params.end()) return;
            if (line.name != "DTSTART" && line.name != "DTEND" && line.name != "EXDATE" &&
                line.name != "RECURRENCE-ID")
                return;
            int64_t wall = 0;
            for (const std::string& item : split(line.value, ',')) {
                if (!parseIcsWallTime(item, wall)) continue;
                auto [it, added] = zones.emplace(tz->second, std::make_pair(wall, wall));
                it->second.first = std::min(it->second.first, wall);
                it->second.second = std::max(it->second.second, wall);
            }
        });
    }
    for (const auto& [zone, span] : zones) out += writeVtimezone(zone, span.first, span.second);
    for (const std::string& component : components) out += component;
    out += "END:VCALENDAR\r\n";
    return out;
}

}  // namespace kivo
