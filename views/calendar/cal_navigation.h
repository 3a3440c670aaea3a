#pragma once
// Where the calendar stands and what it shows: the focused day moved by one span of the layout, the days a
// layout shows around the focused day, the first day of a six-week month grid, and the sidebar's "Coming
// up" list taken from a listing. Days are local midnights; weeks start on Sunday or Monday.

#include <cstdint>
#include <vector>

#include "calendar/occurrences.h"

namespace kivo {

// The calendar's layouts, as stored in "cal.view".
enum CalView : int { kCalMonth = 0, kCalWeek = 1, kCalDay = 2, kCalAgenda = 3 };

// The focused day `n` spans on: months (the day of month kept where the month has it, else its last day),
// weeks, days, or 30 days in the agenda (which shows 90).
int64_t stepAnchor(int view, int64_t anchor, int n);

// The days [from, to) a layout shows for the focused day: six weeks from the week holding the 1st for the
// month, the week holding the day, the day, or 90 days from it for the agenda.
struct DayRange {
    int64_t from = 0;
    int64_t to = 0;
};
DayRange viewRange(int view, int64_t anchor, bool weekStartsMonday);

// The first of the 42 days a month grid shows: the week start on or before the 1st.
int64_t monthGridStart(int year, int month, bool weekStartsMonday);

// The "Coming up" list from a listing of the next 30 days: events only (no tasks), an all-day one while its
// last day has not ended, at most 40.
inline constexpr size_t kComingUpMost = 40;
std::vector<Occurrence> comingUpFrom(const std::vector<Occurrence>& listing, int64_t now);

}  // namespace kivo
