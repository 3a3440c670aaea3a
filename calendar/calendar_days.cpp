/*
 * Maps moments to local calendar days by breaking them into civil fields and rebuilding a midnight
 * from the date alone, in UTC for counting or in the local zone for display. Day counts and shifts
 * work on the UTC form, where a day has 86400 seconds, and the zone is applied last. The rest
 * formats clock times through a per-thread table, words answers, reads a setting and sorts view
 * data in place.
 */
#include "calendar/calendar_days.h"

#include <unicode/locid.h>

#include <algorithm>
#include <array>

#include "calendar/civil_time.h"
#include "calendar/date_text.h"
#include "core/date_time.h"
#include "store/store.h"

namespace kivo {

int64_t localDateAsUtc(int64_t t) {
    const CivilTime c = localDateTime(t);
    return toUnixTime(c.year, c.month, c.day, 0, 0, 0);
}

int64_t localDayStart(int64_t t) {
    const CivilTime c = localDateTime(t);
    return makeLocalTime(c.year, c.month, c.day, 0, 0, 0);
}

// The time of day in t is dropped, so n = 0 gives the same as localDayStart(t). The clamp to
// 4,000,000 days, about 10,950 years, keeps a huge n from overflowing the multiplication by 86400
// below.
int64_t localDayShift(int64_t t, int64_t n) {
    const CivilTime c = localDateTime(t);
    // Calendar days, so one day is 23 or 25 hours across a daylight-saving change.
    const int64_t day =
        toUnixTime(c.year, c.month, c.day, 0, 0, 0) / 86400 + std::clamp<int64_t>(n, -4000000, 4000000);
    const CivilTime d = utcDateTime(day * 86400);
    return makeLocalTime(d.year, d.month, d.day, 0, 0, 0);
}

int64_t utcDateAsLocal(int64_t date) {
    const CivilTime c = utcDateTime(date);
    return makeLocalTime(c.year, c.month, c.day, 0, 0, 0);
}

// Both operands are UTC midnights, so the division is exact: from 23:50 to 00:10 the next day is
// 1, and an earlier `to` gives a negative count.
int64_t localDaysBetween(int64_t from, int64_t to) {
    return (localDateAsUtc(to) - localDateAsUtc(from)) / 86400;
}

int64_t atLocalClock(int64_t t, int minutes) {
    const CivilTime c = localDateTime(t);
    return makeLocalTime(c.year, c.month, c.day, minutes / 60, minutes % 60, 0);
}

std::u16string clockText(int64_t t, bool compact) {
    const CivilTime c = localDateTime(t);
    // A calendar frame shows hundreds of clock times: each minute of the day is formatted once per locale.
    thread_local std::string locale;
    thread_local std::array<std::u16string, 2 * 1440> known;
    const char* name = icu::Locale::getDefault().getName();
    // The table's index holds no locale, so a change of the default locale has to empty the
    // entries.
    if (locale != name) {
        locale = name;
        for (std::u16string& k : known) k.clear();
    }
    // Compact texts use the upper half: 9:30 is entry 570 in full and 2010 when compact. An empty
    // entry means not formatted yet.
    std::u16string& text = known[size_t((compact ? 1440 : 0) + c.hour * 60 + c.minute)];
    if (!text.empty()) return text;
    const int64_t wall = toUnixTime(2000, 1, 1, c.hour, c.minute, 0);
    // The narrow day period: "a" or "p" in English.
    text = formatWallTime(!compact ? u"h:mm a" : c.minute ? u"h:mmaaaaa" : u"haaaaa", wall);
    return text;
}

std::string attendanceLabel(const std::string& partstat) {
    if (partstat == "accepted") return "Going";
    if (partstat == "declined") return "Not going";
    if (partstat == "tentative") return "Maybe";
    if (partstat == "delegated") return "Delegated";
    return "No answer yet";
}

bool weekStartsMonday(Store& store) {
    return store.getSetting("cal.weekStart", "0") == "1";
}

void dayItemOrder(std::vector<Occurrence>& items) {
    std::stable_partition(items.begin(), items.end(), [](const Occurrence& o) { return o.allDay; });
}

void gridSegmentOrder(std::vector<GridSegment>& segments) {
    // std::sort may swap segments that are equal in both top and bottom.
    std::sort(segments.begin(), segments.end(), [](const GridSegment& a, const GridSegment& b) {
        return a.top != b.top ? a.top < b.top : a.bottom > b.bottom;
    });
}

void agendaDayOrder(std::vector<AgendaDay>& days) {
    std::sort(days.begin(), days.end(), [](const AgendaDay& a, const AgendaDay& b) { return a.day < b.day; });
}

void reminderMinutesOrder(std::vector<int32_t>& minutes) {
    std::sort(minutes.begin(), minutes.end());
}

}  // namespace kivo
