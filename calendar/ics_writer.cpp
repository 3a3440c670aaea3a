#include "calendar/ics_writer.h"

#include <algorithm>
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

// The zone a recurring timed series is written in, or null to write it in UTC.
const Zone* seriesZone(const IcsEvent& e) {
    if (e.allDay || e.rid != 0 || e.rrule.empty() || e.tz.empty()) return nullptr;
    const std::string name = normalizeTzid(e.tz);
    if (name.empty() || name == "UTC") return nullptr;
    return findZone(name);
}

// Text that goes into a content line as it is: no CR or LF may end the line early.
std::string oneLine(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '\r' && c != '\n') out.push_back(c);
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
    lines.push_back("UID:" + oneLine(e.uid));
    lines.push_back("DTSTAMP:" + icsUtcTime(int64_t(std::time(nullptr))));
    lines.push_back("SEQUENCE:" + std::to_string(e.seq));
    const Zone* zone = seriesZone(e);
    const std::string tzParam = zone ? ";TZID=" + zoneName(zone) : "";
    auto timeValue = [&](int64_t t) {
        return zone ? tzParam + ":" + wallText(zoneUtcToWall(zone, t)) : ":" + icsUtcTime(t);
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
    auto address = oneLine;
    auto paramText = [](const std::string& text) {
        std::string out;
        for (char c : upper(text))
            if (isAsciiAlnum(c) || c == '-') out.push_back(c);
        return out;
    };
    if (!e.organizer.email.empty())
        lines.push_back("ORGANIZER" + cnParam(e.organizer.name) + ":mailto:" + address(e.organizer.email));
    for (const Attendee& a : e.attendees) {
        std::string line =
            "ATTENDEE;CUTYPE=INDIVIDUAL;ROLE=" + paramText(a.role.empty() ? "req-participant" : a.role);
        line += ";PARTSTAT=" + paramText(a.partstat.empty() ? "needs-action" : a.partstat);
        if (a.rsvp) line += ";RSVP=TRUE";
        line += cnParam(a.name) + ":mailto:" + address(a.email);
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
    std::string out;
    for (const std::string& line : lines) out += foldIcsLine(line);
    return out;
}

std::string writeVtimezone(const std::string& name, int64_t from) {
    const Zone* zone = findZone(name);
    if (!zone) return {};
    // The zone files list changes up to 2037 and later years repeat their rules: a zone is described from
    // 2036 at the latest.
    const int y0 = std::clamp(utcDateTime(from).year - 1, 1601, 2036);
    const int lastYear = std::min(y0 + 20, 2037);
    const int64_t begin = toUnixTime(y0, 1, 1, 0, 0, 0);
    std::vector<std::string> lines{"BEGIN:VTIMEZONE", "TZID:" + zoneName(zone)};
    const auto changes = zoneChanges(zone, begin, toUnixTime(std::max(lastYear, y0 + 1) + 1, 1, 1, 0, 0, 0));
    std::vector<ZoneChange> firstYear;
    for (const auto& c : changes)
        if (utcDateTime(c.at).year == y0) firstYear.push_back(c);

    // A zone that keeps one yearly rule per change: two observances with RRULEs.
    bool yearly = firstYear.size() == 2 && changes.size() == size_t(2 * (lastYear - y0 + 1));
    std::string rrules[2];
    for (size_t k = 0; yearly && k < 2; ++k) {
        const ZoneChange& c = firstYear[k];
        const CivilTime local = utcDateTime(c.at + c.offsetFrom);
        YearlyRule rule{local.month, local.weekday, 0, local.hour * 3600 + local.minute * 60 + local.second};
        const int last = daysInMonth(local.year, local.month);
        const int candidates[2] = {local.day + 7 > last ? -1 : (local.day - 1) / 7 + 1,
                                   (local.day - 1) / 7 + 1};
        bool found = false;
        for (int n : candidates) {
            rule.n = n;
            bool all = true;
            for (const auto& other : changes)
                if (other.daylight == c.daylight && other.offsetFrom == c.offsetFrom &&
                    other.offsetTo == c.offsetTo)
                    all = all && predict(rule, utcDateTime(other.at).year, c.offsetFrom) == other.at;
                else if (other.daylight == c.daylight)
                    all = false;
            if (all) {
                found = true;
                break;
            }
        }
        static constexpr const char* kCodes[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
        if (found)
            rrules[k] = "FREQ=YEARLY;BYMONTH=" + std::to_string(rule.month) +
                        ";BYDAY=" + std::to_string(rule.n) + kCodes[rule.weekday];
        yearly = found;
    }
    if (yearly) {
        for (size_t k = 0; k < 2; ++k) addObservance(lines, firstYear[k], rrules[k]);
    } else if (!changes.empty()) {
        // Irregular zones: one observance per change of the years covered, after the offset in force before.
        ZoneChange before;
        before.at = begin;
        before.offsetFrom = before.offsetTo = changes.front().offsetFrom;
        before.daylight = zoneOffsetAt(zone, begin) != zoneOffsetAt(zone, begin + 183 * 86400) &&
                          zoneOffsetAt(zone, begin) > zoneOffsetAt(zone, begin + 183 * 86400);
        addObservance(lines, before, "");
        for (const auto& c : changes) addObservance(lines, c, "");
    } else {
        ZoneChange fixed;
        fixed.at = begin;
        fixed.offsetFrom = fixed.offsetTo = zoneOffsetAt(zone, begin);
        addObservance(lines, fixed, "");
    }
    lines.push_back("END:VTIMEZONE");
    std::string out;
    for (const std::string& line : lines) out += foldIcsLine(line);
    return out;
}

std::string wrapVcalendar(const std::string& method, const std::vector<std::string>& components) {
    std::string out = "BEGIN:VCALENDAR\r\n";
    out += "PRODID:-//" KIVO_MAKER_DOMAIN "//Kivo for Linux ";
    out += kVersion;
    out += "//EN\r\nVERSION:2.0\r\nCALSCALE:GREGORIAN\r\n";
    if (!method.empty()) out += "METHOD:" + oneLine(method) + "\r\n";
    // The zones the components' times are written in, each from its earliest time.
    std::map<std::string, int64_t> zones;
    for (const std::string& component : components) {
        forEachIcsLine(component, [&zones](IcsLine& line) {
            auto tz = line.params.find("TZID");
            if (tz == line.params.end()) return;
            if (line.name != "DTSTART" && line.name != "DTEND" && line.name != "EXDATE" &&
                line.name != "RECURRENCE-ID")
                return;
            int64_t wall = 0;
            if (!parseIcsWallTime(split(line.value, ',').front(), wall)) return;
            auto [it, added] = zones.emplace(tz->second, wall);
            if (!added) it->second = std::min(it->second, wall);
        });
    }
    for (const auto& [zone, from] : zones) out += writeVtimezone(zone, from);
    for (const std::string& component : components) out += component;
    out += "END:VCALENDAR\r\n";
    return out;
}

}  // namespace kivo
