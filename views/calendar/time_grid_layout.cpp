/*
 * Turns occurrences into placed pieces for one day. Spans decide which days an item meets,
 * daySegments cuts and sorts the timed ones, and placeOverlapColumns then sweeps them once from
 * the top, which works only on sorted pieces.
 */
#include "views/calendar/time_grid_layout.h"

#include <algorithm>

namespace kivo {

std::vector<ItemSpan> itemSpans(const std::vector<Occurrence>& items) {
    std::vector<ItemSpan> out;
    out.reserve(items.size());
    for (const Occurrence& o : items) {
        ItemSpan s;
        if (o.allDay) {
            s.from = utcDateAsLocal(o.start);
            s.to = std::max(utcDateAsLocal(o.end), s.from + 1);
        } else {
            s.from = o.start;
            // The extra second keeps an item without length from falling through the half-open
            // test in `meets`.
            s.to = std::max(o.end, o.start + 1);
        }
        out.push_back(s);
    }
    return out;
}

bool inAllDayBand(const Occurrence& o) {
    return o.allDay || o.end - o.start > 86399;
}

std::vector<GridSegment> daySegments(const std::vector<Occurrence>& items, const std::vector<ItemSpan>& spans,
                                     int64_t dayStart, int64_t nextDay) {
    std::vector<GridSegment> out;
    for (size_t k = 0; k < items.size(); ++k) {
        const Occurrence& o = items[k];
        if (inAllDayBand(o) || !spans[k].meets(dayStart, nextDay)) continue;
        GridSegment g;
        g.occurrence = o;
        g.top = std::max(o.start, dayStart);
        // The cut at midnight comes last and wins over the 900 seconds: an item at 23:55 gets a
        // piece of five minutes.
        g.bottom = std::min(std::max(o.start + 900, o.end), nextDay);
        out.push_back(std::move(g));
    }
    gridSegmentOrder(out);
    placeOverlapColumns(out);
    return out;
}

void placeOverlapColumns(std::vector<GridSegment>& segments) {
    size_t first = 0;
    std::vector<int64_t> columnEnds;
    int64_t clusterEnd = 0;
    auto close = [&](size_t end) {
        for (size_t k = first; k < end; ++k) segments[k].columns = int(columnEnds.size());
    };
    for (size_t i = 0; i < segments.size(); ++i) {
        GridSegment& g = segments[i];
        if (i > first && g.top >= clusterEnd) {
            close(i);
            first = i;
            columnEnds.clear();
        }
        if (i == first) clusterEnd = g.bottom;
        size_t c = 0;
        while (c < columnEnds.size() && columnEnds[c] > g.top) ++c;
        if (c == columnEnds.size())
            columnEnds.push_back(g.bottom);
        else
            columnEnds[c] = g.bottom;
        g.column = int(c);
        clusterEnd = std::max(clusterEnd, g.bottom);
    }
    close(segments.size());
}

}  // namespace kivo
