#include "calendar/ics_time.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "calendar/civil_time.h"
#include "calendar/ics_text.h"
#include "calendar/zone_names.h"
#include "core/ascii.h"
#include "core/date_time.h"
#include "core/text.h"

namespace kivo {

namespace {

std::mutex resolverMutex;
std::shared_ptr<const ZoneResolver> installedResolver;

bool callResolver(const std::string& tzid, int64_t wall, int64_t& out) {
    std::shared_ptr<const ZoneResolver> resolver;
    {
        std::lock_guard lock(resolverMutex);
        resolver = installedResolver;
    }
    return resolver && *resolver && (*resolver)(tzid, wall, out);
}

bool allDigits(std::string_view s) {
    for (char c : s)
        if (!isAsciiDigit(c)) return false;
    return !s.empty();
}

int digits(std::string_view s, size_t at, size_t n) {
    int v = 0;
    for (size_t i = 0; i < n; ++i) v = v * 10 + (s[at + i] - '0');
    return v;
}

// Every moment at which one observance of a VTIMEZONE begins near `year`: its DTSTART, its yearly change in
// the year before and in the year itself (within its UNTIL), and its RDATEs.
template <class F>
void forEachOnset(const ZoneRule& rule, int year, F&& add) {
    int64_t first = 0;
    const bool hasStart = parseIcsWallTime(rule.dtstart, first);
    if (hasStart) add(first);
    if (!rule.rrule.empty()) {
        const auto parts = parseRruleParts(rule.rrule);
        int64_t until = 0;
        auto u = parts.find("UNTIL");
        const bool hasUntil = u != parts.end() && parseIcsWallTime(u->second, until);
        for (int y = year - 1; y <= year; ++y) {
            int64_t t = 0;
            if (!zoneTransition(rule.rrule, rule.dtstart, y, t)) continue;
            if (hasStart && t < first) continue;
            if (hasUntil && t > until + 86400) continue;
            add(t);
        }
    }
    for (const std::string& value : rule.rdates) {
        for (const std::string& piece : split(value, ',')) {
            const std::string item = trim(piece.substr(0, piece.find('/')));
            int64_t t = 0;
            if (parseIcsWallTime(item, t)) add(t);
        }
    }
}

// The onsets of one observance near a year, remembered per thread for the rules last asked about: an
// event's EXDATE list asks the same zone again and again. An entry counts only while the observance still
// reads the same (the text is compared, not just the address).
const std::vector<int64_t>& onsetsNear(const ZoneRule& rule, int year) {
    struct Entry {
        const ZoneRule* rule = nullptr;
        int year = 0;
        ZoneRule copy;
        std::vector<int64_t> onsets;
    };
    thread_local std::vector<Entry> cache(160);
    thread_local size_t next = 0;
    for (Entry& e : cache) {
        if (e.rule == &rule && e.year == year && e.copy.dtstart == rule.dtstart &&
            e.copy.rrule == rule.rrule && e.copy.rdates == rule.rdates)
            return e.onsets;
    }
    Entry& e = cache[next];
    next = (next + 1) % cache.size();
    e.rule = &rule;
    e.year = year;
    e.copy = rule;
    e.onsets.clear();
    forEachOnset(rule, year, [&e](int64_t t) { e.onsets.push_back(t); });
    return e.onsets;
}

// The UTC offset that a VTIMEZONE's observances give a wall time: that of the observance begun last at or
// before it; before every onset, the offset the earliest observance changes from.
int zoneRulesOffset(const std::vector<ZoneRule>& rules, int64_t wall) {
    const int year = utcDateTime(wall).year;
    const ZoneRule* best = nullptr;
    int64_t bestAt = 0;
    const ZoneRule* earliest = nullptr;
    int64_t earliestAt = 0;
    for (const ZoneRule& rule : rules) {
        for (int64_t t : onsetsNear(rule, year)) {
            if (t <= wall && (!best || t >= bestAt)) best = &rule, bestAt = t;
            if (!earliest || t < earliestAt) earliest = &rule, earliestAt = t;
        }
    }
    // A wall time in the gap that an observance opens is read with the offset before it, as the system's
    // zones are; a repeated one falls before the onset and keeps the earlier offset.
    if (best) return wall - bestAt < best->offsetTo - best->offsetFrom ? best->offsetFrom : best->offsetTo;
    if (earliest) return earliest->offsetFrom;
    // Observances without a readable start: the last standard one, else the last daylight one.
    const ZoneRule* s = nullptr;
    const ZoneRule* d = nullptr;
    for (const ZoneRule& rule : rules) (rule.daylight ? d : s) = &rule;
    if (s) return s->offsetTo;
    return d ? d->offsetTo : 0;
}

}  // namespace

void setZoneResolver(ZoneResolver resolver) {
    std::shared_ptr<const ZoneResolver> next;
    if (resolver) next = std::make_shared<const ZoneResolver>(std::move(resolver));
    std::lock_guard lock(resolverMutex);
    installedResolver = std::move(next);
}

bool parseIcsWallTime(const std::string& text, int64_t& wall, bool* isDate, bool* isUtc) {
    if (text.size() > 64) return false;
    const std::string t = trim(text);
    if (t.size() == 8 && allDigits(t)) {
        wall = std::clamp(toUnixTime(digits(t, 0, 4), digits(t, 4, 2), digits(t, 6, 2), 0, 0, 0),
                          kEarliestCalendarTime, kLatestCalendarTime - 86399);
        if (isDate) *isDate = true;
        if (isUtc) *isUtc = false;
        return true;
    }
    if ((t.size() == 15 || (t.size() == 16 && t[15] == 'Z')) && allDigits(std::string_view(t).substr(0, 8)) &&
        t[8] == 'T' && allDigits(std::string_view(t).substr(9, 6))) {
        wall = toUnixTime(digits(t, 0, 4), digits(t, 4, 2), digits(t, 6, 2), digits(t, 9, 2),
                          digits(t, 11, 2), digits(t, 13, 2));
        // Years before 1601 or after 9999 are none a calendar can mean; keep later computations in range.
        wall = std::clamp(wall, kEarliestCalendarTime, kLatestCalendarTime);
        if (isDate) *isDate = false;
        if (isUtc) *isUtc = t.size() == 16;
        return true;
    }
    return false;
}

namespace {

bool readIcsTime(const std::string& text, const std::map<std::string, std::string>& params,
                 const IcsZones& zones, int64_t& out) {
    int64_t wall = 0;
    bool isDate = false, isUtc = false;
    if (!parseIcsWallTime(text, wall, &isDate, &isUtc)) return false;
    if (isDate || isUtc) {
        out = wall;
        return true;
    }
    std::string tzid;
    if (auto it = params.find("TZID"); it != params.end()) tzid = trim(it->second, "\"");
    if (!tzid.empty()) {
        if (normalizeTzid(tzid) == "UTC") {
            out = wall;
            return true;
        }
        const std::string bare = trim(tzid, "\" ");
        const bool exact = isIanaZoneName(bare) || !ianaFromWindowsZone(bare).empty();
        auto own = zones.find(tzid);
        if (exact && callResolver(tzid, wall, out)) return true;
        if (own != zones.end() && !own->second.empty()) {
            out = wall - zoneRulesOffset(own->second, wall);
            return true;
        }
        if (!exact && callResolver(tzid, wall, out)) return true;
    }
    const CivilTime c = utcDateTime(wall);
    out = makeLocalTime(c.year, c.month, c.day, c.hour, c.minute, c.second);
    return true;
}

}  // namespace

bool parseIcsTime(const std::string& text, const std::map<std::string, std::string>& params,
                  const IcsZones& zones, int64_t& out) {
    int64_t t = 0;
    if (!readIcsTime(text, params, zones, t)) return false;
    // A zone's offset can carry a wall time at a bound past it; the instant stays within the bounds too.
    out = std::clamp(t, kEarliestCalendarTime, kLatestCalendarTime);
    return true;
}

bool zoneTransition(const std::string& rrule, const std::string& dtstart, int year, int64_t& out) {
    const auto parts = parseRruleParts(rrule);
    auto bm = parts.find("BYMONTH");
    if (bm == parts.end()) return false;
    const int month = int(leadingNumber(bm->second, 0, 13));
    if (month < 1 || month > 12) return false;
    auto bd = parts.find("BYDAY");
    if (bd == parts.end() || bd->second.size() < 2) return false;
    const std::string& byday = bd->second;
    static constexpr const char* kCodes[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
    const std::string code = byday.substr(byday.size() - 2);
    int weekday = -1;
    for (int i = 0; i < 7; ++i)
        if (code == kCodes[i]) weekday = i;
    if (weekday < 0) return false;
    const std::string ordinal = byday.substr(0, byday.size() - 2);
    int day = 0;
    auto bmd = parts.find("BYMONTHDAY");
    if (ordinal.empty() && bmd != parts.end()) {
        // Older writers give the week as a list of days: BYMONTHDAY=8,9,10,11,12,13,14;BYDAY=SU.
        for (const std::string& item : split(bmd->second, ',')) {
            const int d = int(leadingNumber(item, -31, 31));
            const int last = daysInMonth(year, month);
            const int real = d > 0 ? d : last + d + 1;
            if (real >= 1 && real <= last && weekdayOf(year, month, real) == weekday) {
                day = real;
                break;
            }
        }
    } else {
        const int n = ordinal.empty() ? 1 : int(leadingNumber(ordinal, -6, 6));
        day = nthWeekdayOfMonth(year, month, weekday, n);
    }
    if (day == 0) return false;
    int64_t timeOfDay = 7200;
    const size_t t = dtstart.find('T');
    if (t != std::string::npos && dtstart.size() >= t + 5) {
        const std::string hh = dtstart.substr(t + 1, 2), mm = dtstart.substr(t + 3, 2);
        timeOfDay = leadingNumber(hh, 0, 99) * 3600 + leadingNumber(mm, 0, 99) * 60;
    }
    out = toUnixTime(year, month, day, 0, 0, 0) + timeOfDay;
    return true;
}

std::map<std::string, std::string> parseRruleParts(const std::string& rrule) {
    std::map<std::string, std::string> parts;
    for (const std::string& piece : split(upper(trim(rrule)), ';')) {
        const size_t eq = piece.find('=');
        if (eq == std::string::npos) continue;
        parts[piece.substr(0, eq)] = piece.substr(eq + 1);
    }
    return parts;
}

}  // namespace kivo
