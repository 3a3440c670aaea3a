/*
 * Turns times, counts and filters into the strings that the calendar and tasks views show. The
 * name functions format a fixed date, and the short and long day helpers build on them for the
 * longer texts. Timed items are read as local times, while all-day items hold UTC dates and go
 * through utcDateAsLocal first. The relative texts read calendarNow on each call, so a kept string
 * goes stale at midnight.
 */
#include "views/calendar/cal_texts.h"

#include <string_view>

#include "calendar/calendar_clock.h"
#include "calendar/calendar_days.h"
#include "calendar/civil_time.h"
#include "calendar/date_text.h"
#include "core/date_time.h"
#include "ui/wide_text.h"

namespace kivo {

namespace {

std::u16string number(int64_t n) {
    const std::string s = std::to_string(n);
    // Copies char by char, which works because to_string gives only ASCII digits and a minus sign.
    return std::u16string(s.begin(), s.end());
}

// Weekday, full month and day of a local day: "Monday, October 12".
std::u16string longDay(const CivilTime& c) {
    return weekdayName(c.weekday, true) + u", " + monthName(c.month, true) + u" " + number(c.day);
}

std::u16string shortDay(const CivilTime& c) {
    return monthName(c.month, false) + u" " + number(c.day);
}

}  // namespace

std::u16string monthName(int month, bool full) {
    if (month < 1 || month > 12) return {};
    return formatWallTime(full ? u"MMMM" : u"MMM", toUnixTime(2001, month, 1, 12, 0, 0));
}

std::u16string weekdayName(int weekday, bool full) {
    if (weekday < 0 || weekday > 6) return {};
    // January 7, 2001 was a Sunday.
    return formatWallTime(full ? u"EEEE" : u"EEE", toUnixTime(2001, 1, 7 + weekday, 12, 0, 0));
}

std::u16string itemTitle(const std::string& title) {
    return title.empty() ? std::u16string(u"(no title)") : toWide(title);
}

std::u16string dateText(int64_t t, bool withYear) {
    const CivilTime c = localDateTime(t);
    std::u16string text = shortDay(c);
    if (withYear) text += u", " + number(c.year);
    return text;
}

std::u16string dateRangeText(int64_t start, int64_t end, bool allDay) {
    if (allDay) {
        const int64_t first = utcDateAsLocal(start);
        int64_t days = 1;
        // Rounds to the nearest whole day: 172800 seconds give 2. Anything under a day and a half,
        // an end equal to the start included, counts as 1.
        if (end - start > 129599) days = (end - start + 43200) / 86400;
        std::u16string text = longDay(localDateTime(first));
        // The end is exclusive, so the last day shown is days - 1 after the first.
        if (days != 1) text += u" \u2013 " + shortDay(localDateTime(localDayShift(first, days - 1)));
        return text + u" \u00b7 all day";
    }
    const CivilTime s = localDateTime(start), e = localDateTime(end);
    std::u16string text = longDay(s) + u" \u00b7 " + clockText(start, false) + u" \u2013 ";
    if (s.year != e.year || s.month != e.month || s.day != e.day) text += shortDay(e) + u" ";
    return text + clockText(end, false);
}

std::u16string taskFilterLabel(int filter) {
    static constexpr const char16_t* kLabels[] = {u"To do",    u"Overdue", u"Today",
                                                  u"Upcoming", u"No date", u"Done"};
    // An unknown filter falls back to "To do" and does not read past the array.
    return kLabels[filter >= 0 && filter < 6 ? filter : 0];
}

std::u16string taskCountText(size_t count) {
    return count > 999 ? u"999+" : toWide(std::to_string(count));
}

std::u16string relativeDueText(const CalEvent& task) {
    if (task.start <= 0) return {};
    // Both branches give a local midnight, which lets the exact comparisons with today and its
    // neighbours work.
    const int64_t day = task.allDay ? utcDateAsLocal(task.start) : localDayStart(task.start);
    const int64_t today = localDayStart(calendarNow());
    std::u16string text;
    if (day == today)
        text = u"Today";
    else if (day == localDayShift(today, 1))
        text = u"Tomorrow";
    else if (day == localDayShift(today, -1))
        text = u"Yesterday";
    else
        text = dateText(day, localDateTime(day).year != localDateTime(today).year);
    if (task.allDay) return text;
    return text + u" " + clockText(task.start, false);
}

std::u16string calendarTitle(int view, int64_t anchor, int64_t rangeFrom, int64_t rangeTo) {
    const CivilTime a = localDateTime(anchor);
    switch (view) {
        case 0:
            return monthName(a.month, true) + u" " + number(a.year);
        case 1: {
            // rangeTo is the midnight after the last day, so it is stepped back by one. Only the
            // last day's year is written, even when the week crosses a new year.
            const CivilTime s = localDateTime(rangeFrom), e = localDateTime(localDayShift(rangeTo, -1));
            std::u16string text = shortDay(s) + u" \u2013 ";
            if (e.month != s.month) text += monthName(e.month, false) + u" ";
            return text + number(e.day) + u", " + number(e.year);
        }
        case 2:
            return longDay(a);
        default:
            // Holds only when the anchor is exactly today's midnight.
            if (anchor == localDayStart(calendarNow())) return u"Upcoming";
            return u"From " + dateText(anchor, true);
    }
}

std::u16string shortDayTitle(int64_t day) {
    const CivilTime c = localDateTime(day);
    return weekdayName(c.weekday, false) + u", " + shortDay(c);
}

}  // namespace kivo
