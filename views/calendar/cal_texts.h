#pragma once
// The calendar and tasks views' texts: month and weekday names, a short date, an item's time range, a
// task's due day relative to today, the tasks filters and their counts, and the calendar's title for the
// span it shows. Names come from ICU in the user's language; the order and the punctuation are the
// calendar's own.

#include <cstdint>
#include <string>

#include "core/cal_event.h"

namespace kivo {

// "January" / "Jan" (month 1..12); "Sunday" / "Sun" (weekday 0 = Sunday).
std::u16string monthName(int month, bool full);
std::u16string weekdayName(int weekday, bool full);

// An item's title as the views show it: "(no title)" for none.
std::u16string itemTitle(const std::string& title);
// "Oct 12", or "Oct 12, 2026" with the year.
std::u16string dateText(int64_t t, bool withYear);
// "Monday, October 12 · 9:00 AM – 10:00 AM" (the end's date before its time when it falls on another
// day), "Monday, October 12 – Oct 14 · all day" for an all-day item of several days.
std::u16string dateRangeText(int64_t start, int64_t end, bool allDay);
// "Today", "Tomorrow", "Yesterday" or the date (its year when not this year), with the due time after it
// for a timed task; "" for a task without a due date.
std::u16string relativeDueText(const CalEvent& task);
// A tasks filter's name ("To do", "Overdue", "Today", "Upcoming", "No date", "Done"), and how many tasks
// it holds for its badge: "999+" past 999.
std::u16string taskFilterLabel(int filter);
std::u16string taskCountText(size_t count);
// The title of the calendar for its layout (0 month, 1 week, 2 day, 3 agenda): "October 2026",
// "Dec 28 – Jan 3, 2027", "Monday, October 12", "Upcoming" or "From Oct 12, 2026".
std::u16string calendarTitle(int view, int64_t anchor, int64_t rangeFrom, int64_t rangeTo);
// The day layout's title where the window is too narrow for the whole one: "Mon, Oct 12".
std::u16string shortDayTitle(int64_t day);

}  // namespace kivo
