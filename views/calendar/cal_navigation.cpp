/*
 * Moves the focused day by one layout's span and works out which days a layout shows. A month step
 * goes through year, month and day numbers, while the other spans are day shifts. Each range is
 * half-open, its end shifted from its start, and the month takes its start from monthGridStart.
 * comingUpFrom stands apart: it filters a listing and keeps its order.
 */
#include "views/calendar/cal_navigation.h"

#include <algorithm>

#include "calendar/calendar_days.h"
#include "calendar/civil_time.h"

namespace kivo {

namespace {

// Days from the week's start back to t's day.
int daysIntoWeek(int64_t t, bool weekStartsMonday) {
    // Weekday 0 is Sunday, so with Monday weeks a Sunday gives (0 - 1 + 7) % 7 = 6; the + 7 keeps
    // the remainder from going negative.
    return (localDateTime(t).weekday - (weekStartsMonday ? 1 : 0) + 7) % 7;
}

}  // namespace

int64_t stepAnchor(int view, int64_t anchor, int n) {
    switch (view) {
        case kCalMonth: {
            const CivilTime c = localDateTime(anchor);
            const int64_t m = int64_t(c.month) + n - 1;
            // Rounds down for negative m, where plain division would round towards zero: January
            // and n = -1 give m = -1, years = -1 and month 12.
            const int64_t years = m >= 0 ? m / 12 : -((11 - m) / 12);
            const int year = int(c.year + years);
            const int month = int(m - years * 12) + 1;
            // January 31 plus one month lands on February's last day, and a step back from there
            // does not return to the 31st.
            return makeLocalTime(year, month, std::min(c.day, daysInMonth(year, month)), 0, 0, 0);
        }
        case kCalWeek:
            return localDayShift(anchor, int64_t(n) * 7);
        case kCalDay:
            return localDayShift(anchor, n);
        default:
            return localDayShift(anchor, int64_t(n) * 30);
    }
}

DayRange viewRange(int view, int64_t anchor, bool weekStartsMonday) {
    DayRange r;
    switch (view) {
        case kCalMonth: {
            const CivilTime c = localDateTime(anchor);
            r.from = monthGridStart(c.year, c.month, weekStartsMonday);
            r.to = localDayShift(r.from, 42);
            break;
        }
        case kCalWeek:
            r.from = localDayShift(anchor, -daysIntoWeek(anchor, weekStartsMonday));
            r.to = localDayShift(r.from, 7);
            break;
        case kCalDay:
            r.from = localDayStart(anchor);
            r.to = localDayShift(r.from, 1);
            break;
        default:
            r.from = localDayStart(anchor);
            r.to = localDayShift(r.from, 90);
            break;
    }
    return r;
}

int64_t monthGridStart(int year, int month, bool weekStartsMonday) {
    const int64_t first = makeLocalTime(year, month, 1, 0, 0, 0);
    return localDayShift(first, -daysIntoWeek(first, weekStartsMonday));
}

std::vector<Occurrence> comingUpFrom(const std::vector<Occurrence>& listing, int64_t now) {
    std::vector<Occurrence> out;
    for (const Occurrence& o : listing) {
        if (out.size() >= kComingUpMost) break;
        if (o.isTask) continue;
        // An all-day end is a UTC date just past the last day, so it becomes a local midnight
        // before it is compared with now.
        if (o.allDay && now >= utcDateAsLocal(o.end)) continue;
        out.push_back(o);
    }
    return out;
}

}  // namespace kivo
