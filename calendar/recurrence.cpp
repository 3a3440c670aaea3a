/*
 * Turns a recurrence rule into the start times of the instances that touch a time window, and into
 * a short English phrase. expandRrule reads the rule into a RecurRule, walks it period by period
 * (day, week, month or year), collects candidate day numbers and gives each the series' time of
 * day. Month and year periods take their days from monthDays, narrowed by applyBySetPos.
 * Candidates must leave a period in ascending order, because the first one past the window or
 * UNTIL ends the whole walk. describeRrule parses the rule for itself and shares only the small
 * helpers and the interval limit.
 */
#include "calendar/recurrence.h"

#include <algorithm>

#include "calendar/civil_time.h"
#include "calendar/ics_text.h"
#include "calendar/ics_time.h"
#include "calendar/tz_database.h"
#include "calendar/zone_names.h"
#include "core/date_time.h"
#include "core/text.h"

namespace kivo {

namespace {

// With kMaxRecurrencePeriods this bounds interval * k to 200 million, far from overflowing
// int64_t.
constexpr int64_t kMaxInterval = 10000;

// Days since 1970-01-01. The time is midnight, so the division is exact for earlier dates too, and
// callers can step over month ends by plain addition.
int64_t dayNumber(int64_t year, int month, int day) {
    return toUnixTime(year, month, day, 0, 0, 0) / 86400;
}

bool contains(const std::vector<int>& list, int value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The parsed rule. An empty BY list puts no restriction on the series, which is why expandRrule
// must tell it from a list whose items were all dropped.
struct RecurRule {
    std::string freq;
    int64_t interval = 1;
    int64_t count = 0;  // 0: no limit
    bool hasUntil = false;
    int64_t until = 0;
    std::vector<ByDay> byDay;
    std::vector<int> byMonthDay, byMonth, bySetPos;
    int wkst = 1;
};

std::vector<ByDay> parseByDay(const std::string& value) {
    std::vector<ByDay> out;
    for (const std::string& raw : split(value, ',')) {
        const std::string item = trim(raw);
        if (item.size() < 2) continue;
        const int w = weekdayCode(item.substr(item.size() - 2));
        if (w < 0) continue;
        const std::string ordinal = item.substr(0, item.size() - 2);
        // The bounds reach one past the accepted range, so 54 or -54 is dropped below instead of
        // passing as week 53.
        const int n = ordinal.empty() ? 0 : int(leadingNumber(ordinal, -54, 54));
        if (n < -53 || n > 53) continue;  // no month or year has that many weeks
        out.push_back({n, w});
    }
    return out;
}

// Whether a comma list has an item that is not blank.
bool namesAny(const std::string& value) {
    for (const std::string& item : split(value, ','))
        if (!trim(item).empty()) return true;
    return false;
}

// Drops values outside [lo, hi] and 0 unless allowed: hostile lists cannot make a period select more.
std::vector<int> ranged(const std::vector<int>& values, int lo, int hi) {
    // 0 falls out even where the range spans it, as in -31 to 31: no month day or position has
    // that number.
    std::vector<int> out;
    for (int v : values)
        if (v >= lo && v <= hi && v != 0) out.push_back(v);
    return out;
}

}  // namespace

std::vector<int> parseIntList(const std::string& value) {
    std::vector<int> out;
    for (const std::string& field : split(value, ',')) {
        const std::string t = trim(field);
        if (t.empty()) continue;
        // The wide bounds let a month day such as 40 arrive as 40, so that ranged can drop it.
        out.push_back(int(leadingNumber(t, -1000000, 1000000)));
    }
    return out;
}

int weekdayCode(const std::string& code) {
    // The index is the weekday number and is compared with the results of weekdayOf and
    // utcDateTime, so the order must stay.
    static constexpr const char* kCodes[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
    for (int i = 0; i < 7; ++i)
        if (code == kCodes[i]) return i;
    return -1;
}

// With both lists given, a day must satisfy both: 13 with FR yields only a Friday the 13th, and
// the ordinals in byDay are not looked at. A month without the wanted day yields nothing, so a
// series started on the 31st skips April.
std::vector<int> monthDays(int year, int month, const std::vector<int>& byMonthDay,
                           const std::vector<ByDay>& byDay, int startDay) {
    const int last = daysInMonth(year, month);
    std::vector<int> days;
    if (byMonthDay.empty()) {
        if (byDay.empty()) {
            if (startDay <= last) days.push_back(startDay);
        } else {
            for (const ByDay& b : byDay) {
                if (b.ordinal != 0) {
                    const int d = nthWeekdayOfMonth(year, month, b.weekday, b.ordinal);
                    if (d != 0) days.push_back(d);
                } else {
                    // The first such weekday, then every seventh day. In a month that begins on a
                    // Wednesday (3), Monday (1) gives (1 - 3 + 7) % 7 + 1 = 6, then 13, 20 and 27.
                    for (int d = (b.weekday - weekdayOf(year, month, 1) + 7) % 7 + 1; d <= last; d += 7)
                        days.push_back(d);
                }
            }
        }
    } else {
        for (int b : byMonthDay) {
            // Negative days count from the end: -1 in a month of 30 days is 30 - 1 + 1 = 30.
            const int d = b > 0 ? b : last + b + 1;
            if (d <= 0 || d > last) continue;
            if (!byDay.empty()) {
                const int w = weekdayOf(year, month, d);
                if (std::none_of(byDay.begin(), byDay.end(), [w](const ByDay& x) { return x.weekday == w; }))
                    continue;
            }
            days.push_back(d);
        }
    }
    // Two entries can name one day, as 31 and -1 do in January; left twice, it would shift
    // BYSETPOS and use up COUNT.
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    return days;
}

// Positions count from 1 at the front and from -1 at the back, so `days` must be ascending. Of 21
// working days, -1 picks index 21 - 1 = 20, the last; 22 picks nothing.
std::vector<int> applyBySetPos(const std::vector<int>& days, const std::vector<int>& bySetPos) {
    if (bySetPos.empty()) return days;
    std::vector<int> out;
    const int count = int(days.size());
    for (int p : bySetPos) {
        const int index = p > 0 ? p - 1 : count + p;
        if (p == 0 || index < 0 || index >= count) continue;
        out.push_back(days[size_t(index)]);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<int64_t> expandRrule(int64_t start, int64_t end, bool allDay, const std::string& rrule,
                                 const std::vector<int64_t>& exdates, int64_t from, int64_t to,
                                 const std::string& tz) {
    std::vector<int64_t> out;
    const int64_t d = end - start;
    // An event without length still occupies one second, or it could never overlap a window that
    // begins at its start.
    const int64_t span = std::max<int64_t>(d, 1);
    auto overlaps = [&](int64_t w) { return w < to && w + span > from; };
    const std::string text = trim(rrule);
    if (text.empty()) {
        if (overlaps(start)) out.push_back(start);
        return out;
    }
    const auto parts = parseRruleParts(text);
    auto part = [&parts](const char* name) -> const std::string* {
        auto it = parts.find(name);
        return it == parts.end() ? nullptr : &it->second;
    };
    RecurRule r;
    if (auto f = part("FREQ")) r.freq = *f;
    // A rule that cannot be repeated leaves the event standing as a single instance.
    if (r.freq != "DAILY" && r.freq != "WEEKLY" && r.freq != "MONTHLY" && r.freq != "YEARLY") {
        if (overlaps(start)) out.push_back(start);
        return out;
    }
    // At least 1: a 0 would divide by zero when periods are skipped and would repeat the same
    // period.
    if (auto v = part("INTERVAL"))
        r.interval = std::clamp<int64_t>(leadingNumber(*v, 1, kMaxInterval), 1, kMaxInterval);
    // A COUNT of 0 becomes 1, since 0 in the field means no limit.
    if (auto v = part("COUNT")) r.count = std::max<int64_t>(leadingNumber(*v, 1, INT32_MAX), 1);
    if (auto v = part("BYDAY")) r.byDay = parseByDay(*v);
    if (auto v = part("BYMONTHDAY")) r.byMonthDay = ranged(parseIntList(*v), -31, 31);
    if (auto v = part("BYMONTH")) r.byMonth = ranged(parseIntList(*v), 1, 12);
    if (auto v = part("BYSETPOS")) r.bySetPos = ranged(parseIntList(*v), -366, 366);
    if (auto v = part("WKST")) {
        const int w = weekdayCode(*v);
        r.wkst = w < 0 ? 1 : w;
    }
    // A BYxxx list whose every item was out of range (or unreadable) selects nothing, not everything.
    auto dead = [&part](const char* name, bool kept) {
        const std::string* value = part(name);
        return value && !kept && namesAny(*value);
    };
    if (dead("BYDAY", !r.byDay.empty()) || dead("BYMONTHDAY", !r.byMonthDay.empty()) ||
        dead("BYMONTH", !r.byMonth.empty()))
        return out;

    // Timed series repeat at their wall-clock time in their own zone when the system knows it.
    const Zone* zone = nullptr;
    if (!allDay) {
        const std::string name = normalizeTzid(tz);
        // A null zone stands for UTC in the conversions below. A missing or unknown zone name
        // falls back to this PC's zone.
        zone = name == "UTC" ? nullptr : name.empty() ? localZone() : findZone(name);
        if (!name.empty() && name != "UTC" && !zone) zone = localZone();
    }
    if (auto v = part("UNTIL")) {
        int64_t wall = 0;
        bool isDate = false, isUtc = false;
        if (parseIcsWallTime(*v, wall, &isDate, &isUtc)) {
            r.hasUntil = true;
            // UNTIL is inclusive, so for an all-day series a bare date reaches to the last second
            // of that day.
            if (isDate)
                r.until = allDay ? wall + 86399 : wall;
            else if (isUtc)
                r.until = wall;
            else
                r.until = allDay ? zoneWallToUtc(localZone(), wall) : zoneWallToUtc(zone, wall);
        }
    }
    // Stored lists are kept ascending; only an older row's list is sorted, on a copy.
    std::vector<int64_t> sortedCopy;
    if (!std::is_sorted(exdates.begin(), exdates.end())) {
        sortedCopy = exdates;
        std::sort(sortedCopy.begin(), sortedCopy.end());
    }
    const std::vector<int64_t>& excluded = sortedCopy.empty() ? exdates : sortedCopy;

    // Taken apart in wall-clock time, so that a 09:00 series stays at 09:00 when the clocks
    // change; all-day starts are UTC dates already.
    const CivilTime s = utcDateTime(allDay ? start : zoneUtcToWall(zone, start));
    const int64_t timeOfDay = s.hour * 3600 + s.minute * 60 + s.second;
    const int64_t startDay = dayNumber(s.year, s.month, s.day);
    const int sw = s.weekday;

    // Without COUNT the periods that end before the window need not be made: skip them whole.
    int64_t firstPeriod = 0;
    // With COUNT the walk must begin at period 0, because instances before the window use up the
    // count as well. Dividing by the longest possible period, plus an hour for a clock change, can
    // only skip too few. For a daily one-hour event with the window 100 days after its start,
    // (8640000 - 3600) / 90000 - 1 gives 94.
    if (r.count == 0 && from - span > start) {
        static constexpr int64_t kLongest[] = {25 * 3600, 7 * 86400 + 3600, 31 * 86400 + 3600,
                                               366 * 86400 + 3600};
        const int unit = r.freq == "DAILY" ? 0 : r.freq == "WEEKLY" ? 1 : r.freq == "MONTHLY" ? 2 : 3;
        firstPeriod = std::max<int64_t>(0, (from - span - start) / (kLongest[unit] * r.interval) - 1);
    }

    int64_t counted = 0;
    std::vector<int64_t> dates;  // day numbers of one period's candidates
    for (int64_t k = firstPeriod; k < kMaxRecurrencePeriods; ++k) {
        dates.clear();
        const int64_t step = r.interval * k;
        if (r.freq == "DAILY") {
            const int64_t day = startDay + step;
            const CivilTime c = utcDateTime(day * 86400);
            // The lists can only reject the day here; of a BYDAY entry just the weekday counts,
            // not its ordinal.
            if ((r.byMonth.empty() || contains(r.byMonth, c.month)) &&
                (r.byMonthDay.empty() || contains(r.byMonthDay, c.day)) &&
                (r.byDay.empty() || std::any_of(r.byDay.begin(), r.byDay.end(),
                                                [&c](const ByDay& b) { return b.weekday == c.weekday; })))
                dates.push_back(day);
        } else if (r.freq == "WEEKLY") {
            // Weeks are aligned to WKST, which decides which weeks an INTERVAL above 1 hits. For a
            // Wednesday start (3) and Monday weeks (1), (3 - 1 + 7) % 7 = 2, so the week begins
            // two days before the start.
            const int64_t weekStart = startDay - (sw - r.wkst + 7) % 7 + 7 * step;
            auto add = [&](int w) {
                const int64_t day = weekStart + (w - r.wkst + 7) % 7;
                // Tested for each day, not for the week, because a week can lie in two months.
                if (!r.byMonth.empty() && !contains(r.byMonth, utcDateTime(day * 86400).month)) return;
                dates.push_back(day);
            };
            if (r.byDay.empty())
                add(sw);
            else
                for (const ByDay& b : r.byDay) add(b.weekday);
            std::sort(dates.begin(), dates.end());
            dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
        } else if (r.freq == "MONTHLY") {
            // Months are counted from 0 to carry into the year. From November, three months on is
            // 10 + 3 = 13: one year later, month 13 - 12 + 1 = 2, February.
            const int64_t i = (s.month - 1) + step;
            const int64_t year = s.year + floorDiv(i, 12);
            const int month = int(i - floorDiv(i, 12) * 12) + 1;
            if (year > 9999) break;
            if (r.byMonth.empty() || contains(r.byMonth, month))
                for (int day :
                     applyBySetPos(monthDays(int(year), month, r.byMonthDay, r.byDay, s.day), r.bySetPos))
                    dates.push_back(dayNumber(year, month, day));
        } else {
            const int64_t year = s.year + step;
            if (year > 9999) break;
            std::vector<int> months = r.byMonth.empty() ? std::vector<int>{s.month} : r.byMonth;
            // BYMONTH may come in any order or with repeats; the dates must be ascending and
            // counted once.
            std::sort(months.begin(), months.end());
            months.erase(std::unique(months.begin(), months.end()), months.end());
            for (int month : months)
                for (int day :
                     applyBySetPos(monthDays(int(year), month, r.byMonthDay, r.byDay, s.day), r.bySetPos))
                    dates.push_back(dayNumber(year, month, day));
        }
        for (int64_t day : dates) {
            const int64_t wall = day * 86400 + timeOfDay;
            if (wall > kLatestCalendarTime) return out;
            const int64_t w = allDay ? wall : zoneWallToUtc(zone, wall);
            // The first period can hold days before the start, such as the Monday of a MO,WE
            // series that begins on Wednesday. They are not instances and do not use up COUNT.
            if (w < start) continue;
            if ((r.hasUntil && w > r.until) || w >= to) return out;
            ++counted;
            if (r.count && counted > r.count) return out;
            // Tested after counting: an excluded instance still uses up COUNT, so COUNT=3 with one
            // excluded date gives two starts.
            if (std::binary_search(excluded.begin(), excluded.end(), w)) continue;
            // An instance that began before the window but is still running belongs to it.
            if (w + span > from) {
                out.push_back(w);
                if (out.size() >= kMaxRecurrenceStarts) return out;
            }
        }
        // The last instance may close a period; stopping here saves making further ones.
        if (r.count && counted >= r.count) break;
    }
    return out;
}

// Builds the phrase in a fixed order: interval, weekdays, month days, then the end.
// FREQ=MONTHLY;BYDAY=-1FR reads "Monthly on last Fri".
std::string describeRrule(const std::string& rrule) {
    const auto parts = parseRruleParts(rrule);
    auto part = [&parts](const char* name) {
        auto it = parts.find(name);
        return it == parts.end() ? std::string() : it->second;
    };
    const std::string freq = part("FREQ");
    const char* unit = freq == "DAILY"     ? "day"
                       : freq == "WEEKLY"  ? "week"
                       : freq == "MONTHLY" ? "month"
                       : freq == "YEARLY"  ? "year"
                                           : nullptr;
    if (!unit) return {};
    // The same limits as in expandRrule, so the phrase names the interval that is really used.
    const int64_t n =
        part("INTERVAL").empty()
            ? 1
            : std::clamp<int64_t>(leadingNumber(part("INTERVAL"), 1, kMaxInterval), 1, kMaxInterval);
    std::string text;
    if (n == 1) {
        text = freq == "DAILY"     ? "Daily"
               : freq == "WEEKLY"  ? "Weekly"
               : freq == "MONTHLY" ? "Monthly"
                                   : "Yearly";
    } else {
        text = "Every " + std::to_string(n) + " " + unit + "s";
    }
    const std::string byday = part("BYDAY");
    if (!byday.empty()) {
        static constexpr const char* kNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
        // The blank first entry makes the ordinal itself the index.
        static constexpr const char* kOrdinals[] = {"", "first ", "second ", "third ", "fourth ", "fifth "};
        std::vector<std::string> names;
        for (const std::string& item : split(byday, ',')) {
            if (item.size() < 2) continue;
            const int w = weekdayCode(item.substr(item.size() - 2));
            if (w < 0) continue;
            std::string name;
            if (item.size() > 2) {
                const int64_t o = leadingNumber(item.substr(0, item.size() - 2), -100, 100);
                if (o == -1)
                    name = "last ";
                else if (o >= 1 && o <= 5)
                    name = kOrdinals[o];
            }
            names.push_back(name + kNames[w]);
        }
        text += " on " + (byday == "MO,TU,WE,TH,FR" ? std::string("weekdays") : join(names, ", "));
    }
    const std::string bymonthday = part("BYMONTHDAY");
    if (!bymonthday.empty()) text += " on day " + replaceAll(bymonthday, ",", ", ");
    const std::string count = part("COUNT");
    if (!count.empty()) {
        text += ", " + std::to_string(leadingNumber(count, INT32_MIN, INT32_MAX)) + " times";
    } else if (!part("UNTIL").empty()) {
        int64_t until = 0;
        // An UNTIL that cannot be read is left out of the phrase.
        if (parseIcsTime(part("UNTIL"), {}, {}, until)) {
            static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
            const CivilTime c = utcDateTime(until);
            text += std::string(", until ") + kMonths[c.month - 1] + " " + std::to_string(c.day) + ", " +
                    std::to_string(c.year);
        }
    }
    return text;
}

}  // namespace kivo
