// The week and day layouts: day headers (week only), the all-day band, and the scrolling 24-hour grid
// whose timed items stand side by side where they overlap, with the line of the current time.

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "calendar/calendar_clock.h"
#include "calendar/calendar_days.h"
#include "calendar/civil_time.h"
#include "ui/color_blend.h"
#include "ui/wide_text.h"
#include "views/calendar/cal_items_pass.h"
#include "views/calendar/cal_pieces.h"
#include "views/calendar/cal_texts.h"
#include "views/calendar/time_grid_layout.h"

namespace kivo {

namespace {

// Whole minutes from the day's start, in hours.
float hoursInto(int64_t t, int64_t dayStart) {
    // Integer division drops the seconds before the value becomes a float, so 5459 seconds count
    // as 90 minutes and give 1.5.
    return float((t - dayStart) / 60) / 60.0f;
}

}  // namespace

// Works out first the values that later ones need: day bounds and spans, then the band's height,
// the view below it, the scroll, and from these the y of midnight. Painting follows in layers:
// drawCalendarGrid gets one lambda for the grid and one for the items, and the time line and
// scrollbar go on after it.
void App::drawTimeGrid(Rect r, int days) {
    const Theme& t = theme();
    const float o = (r.width - 62 - 12) / days;
    const float header = days == 7 ? 50 : 0;
    const int64_t now = calendarNow();
    const int64_t today = localDayStart(now);
    const float H = hourHeight;
    // One more edge than there are days, so 7 is the largest count that fits. Each edge is shifted
    // by a local day from the one before, as a day on which the clock changes does not last 86400
    // seconds.
    int64_t bounds[8];
    bounds[0] = rangeFrom;
    for (int d = 1; d <= days; ++d) bounds[d] = localDayShift(bounds[d - 1], 1);
    const std::vector<ItemSpan> spans = itemSpans(calItems);
    auto left = [&](int d) { return r.x + 62 + d * o; };

    // The band's items of each day, and its height from the fullest day.
    std::vector<std::vector<size_t>> band(static_cast<size_t>(days));
    // An item is listed under each day its span meets, so one that covers three days appears three
    // times. The index k serves calItems and spans alike, which must stay parallel.
    size_t most = 0;
    for (int d = 0; d < days; ++d) {
        for (size_t k = 0; k < calItems.size(); ++k)
            if (inAllDayBand(calItems[k]) && spans[k].meets(bounds[d], bounds[d + 1]))
                band[size_t(d)].push_back(k);
        most = std::max(most, band[size_t(d)].size());
    }
    // At most three rows count, 22 pixels apiece plus 8: none or one gives the minimum of 30, two
    // give 52, three or more 74.
    const float B = std::max(30.0f, float(std::min<size_t>(most, 3)) * 22 + 8);

    const float bandTop = r.y + header;
    const float gy = bandTop + B;
    const Rect view{r.x, gy, r.width, r.y + r.height - gy};
    gridRect = view;
    gridHeight = 24 * H + 12;
    // A negative scroll asks for a starting position; once a value of zero or more is stored, this
    // block is passed over and the position is kept.
    if (gridScroll < 0) {
        float s;
        if (today >= rangeFrom && today < rangeTo) {
            const CivilTime c = localDateTime(now);
            // Two hours above the current time: at 14:30 with 50 pixels an hour this is 50 * 12.5
            // = 625. Before two in the morning it is negative and is raised to 0 below.
            s = H * (float(c.hour) + float(c.minute) / 60 - 2);
        } else {
            // Without today in the range the start is 7:30, or earlier if an item needs it: a
            // first item at 6:45 gives hour 5, while one at 10:00 gives 9 and 7.5 stands.
            s = 7.5f * H;
            int64_t earliest = -1;
            for (const Occurrence& item : calItems)
                if (!item.allDay && item.start >= rangeFrom && item.start < rangeTo &&
                    (earliest < 0 || item.start < earliest))
                    earliest = item.start;
            if (earliest >= 0) s = std::min(s, float(localDateTime(earliest).hour - 1) * H);
        }
        gridScroll = std::max(s, 0.0f);
    }
    // Applied on each draw, so a scroll left too large by a taller view or shorter hours is pulled
    // back. The inner max keeps the upper limit at 0 when everything fits, since std::clamp needs
    // ordered limits.
    gridScroll = std::clamp(gridScroll, 0.0f, std::max(gridHeight - view.height, 0.0f));
    const float top = gy - gridScroll + 6;

    // The grid under the items: the days' heads, the band's label and lower line, the hours' lines and
    // labels, the days' lines and today's tint.
    auto headCell = [&](int d) { return Rect{left(d), r.y, o, 50}; };
    int hoveredHead = -1;
    // Today's head is left out because its accent pill takes precedence over the hover one;
    // pointing at it therefore does not alter the key.
    for (int d = 0; days == 7 && d < 7; ++d)
        if (bounds[d] != today && underPointer(*this, headCell(d))) hoveredHead = d;
    for (int d = 0; days == 7 && d < 7; ++d) {
        HotRect& h = addHot(headCell(d), kHotCalShowDay);
        h.id = bounds[d];
        h.tooltip = u"Show the day";
    }
    // The key holds values the first lambda draws from, such as the scroll and the hovered head.
    // The exact time is not among them, as its line is drawn after this call.
    BackdropKey key;
    key.add(days).add(r).add(rangeFrom).add(today).add(B).add(gridScroll).add(H).add(hoveredHead);
    drawCalendarGrid(
        r, key,
        [&] {
            if (days == 7) {
                const FontSpec nameFont = headFont(10.5f, 700, true), numberFont = bodyFont(15, 700);
                for (int d = 0; d < 7; ++d) {
                    const Rect cell = headCell(d);
                    const CivilTime c = localDateTime(bounds[d]);
                    const bool isToday = bounds[d] == today;
                    canvas.drawText(weekdayName(c.weekday, false), {cell.x, r.y + 6, o, 14}, nameFont,
                                    isToday ? t[Role::accent] : t[Role::muted], kAlignCentre, true, true,
                                    false);
                    const Rect pill{cell.x + o / 2 - 16, r.y + 20, 32, 26};
                    if (isToday)
                        canvas.fillRound(pill, 13, t[Role::accent]);
                    else if (d == hoveredHead)
                        canvas.fillRound(pill, 13, t[Role::hover]);
                    canvas.drawText(toWide(std::to_string(c.day)), pill, numberFont,
                                    isToday ? t[Role::onAccent] : t[Role::text], kAlignCentre, true, false,
                                    false);
                }
            }
            canvas.drawText(u"all day", {r.x, bandTop, 52, 24}, bodyFont(11, 400), t[Role::muted],
                            kAlignRight, true, false, false);
            canvas.line(r.x, bandTop + B - 0.5f, r.x + r.width, bandTop + B - 0.5f, t[Role::line], 1);
            canvas.pushClip(view);
            const FontSpec hourFont = bodyFont(11, 400);
            for (int i = 0; i <= 24; ++i) {
                const float ly = top + float(i) * H;
                if (ly < view.y - 20 || ly > view.y + view.height + 20) continue;
                canvas.line(r.x + 58, ly + 0.5f, r.x + r.width, ly + 0.5f, t[Role::line], 1);
                // Midnight at both ends has a line but no label, so the 12 below is reached for
                // noon alone; 13 becomes 1 PM.
                if (i == 0 || i == 24) continue;
                const int h12 = i % 12 == 0 ? 12 : i % 12;
                canvas.drawText(toWide(std::to_string(h12)) + (i < 12 ? u" AM" : u" PM"),
                                {r.x, ly - 8, 50, 16}, hourFont, t[Role::muted], kAlignRight, true, false,
                                false);
            }
            for (int d = 0; d < days; ++d) {
                const float x = left(d);
                canvas.line(x + 0.5f, view.y, x + 0.5f, view.y + view.height, t[Role::line], 1);
                if (bounds[d] == today)
                    canvas.fillRect({x, view.y, o, view.height}, withAlpha(t[Role::accent], 0.025f));
            }
            canvas.popClip();
        },
        [&](const CalItemsPass& pass) {
            drawTimeGridItems(r, days, bounds, spans, band, B, view, top, pass);
        });

    // The line of the current time, and the scrollbar.
    canvas.pushClip(view);
    for (int d = 0; d < days; ++d) {
        if (bounds[d] != today) continue;
        const float x = left(d), y = hoursInto(now, bounds[d]) * H + top;
        canvas.fillCircle(x + 1, y, 4.5f, t[Role::accent]);
        canvas.line(x, y, x + o, y, t[Role::accent], 2);
    }
    canvas.popClip();
    if (view.height < gridHeight) {
        // The thumb's share of the track is the share of the grid in sight: a view of 600 in a
        // grid of 1200 gives 300, and at scroll 300 of 600 it stands 150 down. The test on `room`
        // avoids dividing by almost nothing.
        const float thumb = std::max(view.height * view.height / gridHeight, 30.0f);
        const float room = gridHeight - view.height;
        const float y = gy + (room > 1 ? (view.height - thumb) * gridScroll / room : gridScroll);
        canvas.fillRound({r.x + r.width - 7, y, 4, thumb}, 2, withAlpha(t[Role::muted], 0.35f));
    }
}

// Receives the view and scroll settled by drawTimeGrid but works out the column width, `bandTop`
// and `left` again from r and days, so the 62, 12 and 50 here must match those there. For each day
// the empty slot is registered before the items that lie on it.
void App::drawTimeGridItems(Rect r, int days, const int64_t* bounds, const std::vector<ItemSpan>& spans,
                            const std::vector<std::vector<size_t>>& band, float B, Rect view, float top,
                            const CalItemsPass& pass) {
    const Theme& t = theme();
    const float o = (r.width - 62 - 12) / days;
    const float bandTop = r.y + (days == 7 ? 50 : 0);
    const float H = hourHeight;
    auto left = [&](int d) { return r.x + 62 + d * o; };
    const FontSpec chipFont = bodyFont(12, 600);
    for (int d = 0; d < days; ++d) {
        const float x = left(d);
        if (!pass.draws({x, bandTop, o, B})) continue;
        HotRect& slot = addHot({x, bandTop, o, B}, kHotCalEmpty);
        slot.id = bounds[d];
        // Both kinds of empty slot carry the day's start; the index tells them apart, 2 for the
        // band and 0 for the timed grid.
        slot.index = 2;
        const std::vector<size_t>& items = band[size_t(d)];
        for (size_t i = 0; i < items.size(); ++i) {
            const Rect chip{x + 3, bandTop + 4 + 22 * float(i), o - 6, 20};
            // Three items fill the three rows. From four on, the third row becomes a count: five
            // items show two chips and "+3 more".
            if (i == 2 && items.size() > 3) {
                canvas.drawText(u"+" + toWide(std::to_string(items.size() - 2)) + u" more",
                                {chip.x + 6, chip.y, chip.width - 6, 20}, chipFont, t[Role::dim], kAlignLeft,
                                true, true, false);
                addHot(chip, kHotCalShowDay).id = bounds[d];
                break;
            }
            const Occurrence& item = calItems[items[i]];
            const Color color = itemColor(item);
            const bool under = underPointer(*this, chip), hover = pass.shows(under, chip);
            const std::u16string title = itemTitle(item.title);
            if (item.isTask) {
                canvas.fillRound(chip, 4, tintOn(t[Role::background], color, hover ? 0.22f : 0.12f));
                drawTaskCheck(chip.x + 4, chip.y + 3.5f, 13, item, color, nullptr, pass);
                drawItemTitle(*this, title, {chip.x + 22, chip.y, chip.width - 26, 20}, chipFont,
                              item.isDone);
            } else {
                canvas.fillRound(chip, 4, tintOn(t[Role::background], color, hover ? 1.0f : 0.88f));
                canvas.drawText(title, {chip.x + 6, chip.y, chip.width - 10, 20}, chipFont, {1, 1, 1, 1},
                                kAlignLeft, true, true, false);
            }
            HotRect& h = addHot(chip, kHotCalItem);
            h.key = item.sid;
            h.id = item.rid;
            if (under) h.tooltip = title + u"\n" + dateRangeText(item.start, item.end, item.allDay);
        }
    }

    canvas.pushClip(view);
    const FontSpec titleFont = bodyFont(12.5f, 700), lineFont = bodyFont(11.5f, 600),
                   detailFont = bodyFont(11.5f, 400);
    for (int d = 0; d < days; ++d) {
        const float x = left(d);
        const int64_t dayStart = bounds[d];
        if (!pass.draws({x, view.y, o, view.height})) continue;
        HotRect& slot = addHot({x, view.y, o, view.height}, kHotCalEmpty);
        slot.id = dayStart;
        slot.index = 0;

        // The returned vector lives until the loop ends, so `g` and `item` may refer into it.
        for (const GridSegment& g : daySegments(calItems, spans, dayStart, bounds[d + 1])) {
            const Occurrence& item = g.occurrence;
            // With a day 106 wide and two columns, each column is 50 wide and its item 48, the
            // second starting at x + 52.
            const float cw = (o - 6) / float(g.columns);
            const float y0 = hoursInto(g.top, dayStart) * H + top;
            // Two pixels are left free between items that follow one another. The minimum of 18
            // leaves room for a line of text, so a quarter hour of 12.5 pixels is drawn taller
            // than it lasts.
            const float height = hoursInto(g.bottom, dayStart) * H + top - y0 - 2;
            const Rect c{x + 2 + float(g.column) * cw, y0 + 1, cw - 2, std::max(height, 18.0f)};
            if (c.y > view.y + view.height || c.y + c.height < view.y || !pass.draws(c)) continue;
            const Color color = itemColor(item);
            // Any answer but accepted counts as pending here, declined and tentative included.
            const bool pending = item.isInvite && item.myStatus != "accepted";
            const bool under = underPointer(*this, c), hover = pass.shows(under, c);
            // The item's tint over the background, mixed here and filled once: the grid's lines never
            // show through an item.
            canvas.fillRound(c, 5,
                             tintOver(t[Role::background], color,
                                      hover     ? 0.32f
                                      : pending ? 0.10f
                                                : 0.22f));
            if (pending) canvas.strokeRound(c, 5, withAlpha(color, 0.8f), 1);
            canvas.fillRound({c.x, c.y, 3, c.height}, 1.5f, color);
            const std::u16string title = itemTitle(item.title);
            canvas.pushClip(c);
            if (item.isTask) {
                drawTaskCheck(c.x + 7, c.y + 3, 12, item, color, &view, pass);
                drawItemTitle(*this, clockText(item.start, true) + u"  " + title,
                              {c.x + 24, c.y, c.width - 26, std::min(c.height, 18.0f)}, lineFont,
                              item.isDone);
            } else if (c.height >= 34) {
                // The title ends before the repeat mark in the top right corner.
                const bool repeats = item.isRecurring && c.width > 60;
                // Two lines from 34 pixels up: at 50 an hour, an item of one hour is 48 tall and
                // gets them, while one of half an hour is 23 and takes the single line further
                // down.
                canvas.drawText(title, {c.x + 8, c.y + 3, c.width - (repeats ? 30 : 10), 18}, titleFont,
                                t[Role::text], kAlignLeft, true, true, false);
                // These are the item's own times, not those of the piece: one from 23:00 to 1:00
                // shows both on each of the two days.
                std::u16string detail = clockText(item.start, true) + u" \u2013 " + clockText(item.end, true);
                if (!item.location.empty()) detail += u" \u00b7 " + toWide(item.location);
                canvas.drawText(detail, {c.x + 8, c.y + 20, c.width - 10, 16}, detailFont, t[Role::dim],
                                kAlignLeft, true, true, false);
                if (repeats)
                    canvas.drawIcon("repeat", c.x + c.width - 18, c.y + 5, 12, t[Role::muted], 2, false);
            } else {
                canvas.drawText(clockText(item.start, true) + u"  " + title,
                                {c.x + 8, c.y, c.width - 10, std::min(c.height, 20.0f)}, lineFont,
                                t[Role::text], kAlignLeft, true, true, false);
            }
            canvas.popClip();
            // Clickable only where it shows: an item scrolled half away never reaches over the all-day band.
            const float hitTop = std::max(c.y, view.y),
                        hitBottom = std::min(c.y + c.height, view.y + view.height);
            // The earlier test lets through an item that merely touches the view's edge; with no
            // height left to click, it gets no hot rect.
            if (hitBottom <= hitTop) continue;
            HotRect& h = addHot({c.x, hitTop, c.width, hitBottom - hitTop}, kHotCalItem);
            h.key = item.sid;
            h.id = item.rid;
            if (under) h.tooltip = title + u"\n" + dateRangeText(item.start, item.end, false);
        }
    }
    canvas.popClip();
}

}  // namespace kivo
