#pragma once
// How the week and day views lay out a day: which items go to the all-day band, the pieces of the timed
// ones that fall on the day (at least 15 minutes tall, cut at midnight), and the columns of the pieces that
// overlap, cluster by cluster.

#include <cstdint>
#include <vector>

#include "calendar/calendar_days.h"

namespace kivo {

// An item's time on the local clock: an all-day item from the local midnight of its first date to that of
// the date after its last, anything else from its start to its end (at least one second). Worked out once
// for a frame, it tells cheaply which days an item meets.
struct ItemSpan {
    int64_t from = 0;
    int64_t to = 0;
    bool meets(int64_t dayStart, int64_t nextDay) const { return from < nextDay && dayStart < to; }
};
std::vector<ItemSpan> itemSpans(const std::vector<Occurrence>& items);

// All-day items and anything lasting a whole day or more.
bool inAllDayBand(const Occurrence& o);

// The pieces of the timed items on the day [dayStart, nextDay), sorted by top (the longer first on equal
// tops), with their columns and column counts set.
std::vector<GridSegment> daySegments(const std::vector<Occurrence>& items, const std::vector<ItemSpan>& spans,
                                     int64_t dayStart, int64_t nextDay);

// Columns for sorted pieces: each takes the first column free by its top, or a new one; a cluster of
// pieces that overlap one another through a chain shares the number of columns it opened.
void placeOverlapColumns(std::vector<GridSegment>& segments);

}  // namespace kivo
