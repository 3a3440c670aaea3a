// The month layout: six weeks of day cells from the week holding the 1st, each with its day number and as
// many of its items as fit, then a "+N more" line; and the round task check box every layout shares.

#include <algorithm>

#include "app/app.h"
#include "calendar/calendar_clock.h"
#include "calendar/calendar_days.h"
#include "calendar/civil_time.h"
#include "store/store.h"
#include "ui/color_blend.h"
#include "ui/wide_text.h"
#include "views/calendar/cal_items_pass.h"
#include "views/calendar/cal_navigation.h"
#include "views/calendar/cal_pieces.h"
#include "views/calendar/cal_texts.h"
#include "views/calendar/time_grid_layout.h"

namespace kivo {

namespace {

// Every status other than "accepted" counts, so an invitation that was declined or never answered
// gets the lighter look too.
bool pendingInvitation(const Occurrence& o) {
    return o.isInvite && o.myStatus != "accepted";
}

}  // namespace

// Draws the box and notes its hit area in taskChecks. drawCalendar turns those notes into click
// regions once the whole body is drawn, which puts a check box above the chip it sits on. With a
// null clip, as the month layout passes, the box can always be clicked.
void App::drawTaskCheck(float x, float y, float size, const Occurrence& item, Color color, const Rect* clip,
                        const CalItemsPass& pass) {
    const Theme& t = theme();
    // The target reaches 3 px past the box on each side, so a 13 px box takes clicks over 19 px.
    const Rect hit{x - 3, y - 3, size + 6, size + 6};
    if (item.isDone) {
        canvas.fillCircle(x + size / 2, y + size / 2, size / 2, color);
        canvas.drawIcon("check", x + 0.18f * size, y + 0.18f * size, 0.64f * size, {1, 1, 1, 1}, 2, false);
    } else {
        // The hover goes through the pass because drawCalendarGrid may keep this drawing as a
        // picture and paint what is under the pointer over it later.
        canvas.strokeRound({x, y, size, size}, size / 2,
                           pass.shows(underPointer(*this, hit), hit) ? t[Role::accent] : color, 1.6f);
    }
    // A box cut by the clip's top or bottom is still drawn but takes no clicks; the sides are not
    // tested.
    if (clip && (y < clip->y || y + size > clip->y + clip->height)) return;
    taskChecks.push_back({hit, item.sid, item.isDone});
}

// Works out dates, numbers and pills once, then hands drawCalendarGrid two callbacks that share
// them: the grid, which may be kept between frames, and the items. rangeFrom must already be the
// first cell's midnight, as reloadCalendar sets it.
void App::drawMonthGrid(Rect r) {
    const Theme& t = theme();
    // The weekday heads take the top 30 px and six rows share the rest: a height of 630 gives rows
    // of 100.
    const float cw = r.width / 7, rh = (r.height - 30) / 6;
    const bool monday = weekStartsMonday(db);
    const int64_t today = localDayStart(calendarNow());
    const int anchorMonth = localDateTime(calAnchor).month;
    // The 42 days' bounds and the items' spans on the local clock, worked out once for all the cells.
    int64_t bounds[43];
    // There is one bound more than there are cells, so that the last cell also has an end at
    // bounds[k + 1].
    bounds[0] = rangeFrom;
    // Stepping by local days and not by 86400 seconds keeps each bound at midnight when the clocks
    // change and a day has 23 or 25 hours.
    for (int k = 1; k <= 42; ++k) bounds[k] = localDayShift(bounds[k - 1], 1);
    auto cellOf = [&](int k) { return Rect{r.x + (k % 7) * cw, r.y + 30 + (k / 7) * rh, cw, rh}; };
    auto numberFont = [&](int k) { return bodyFont(12.5f, bounds[k] == today ? 700 : 500); };
    // Each day's date, and its number in a pill (the month's name with the 1st).
    CivilTime days[42];
    std::u16string numbers[42];
    Rect pills[42];
    int hoveredNumber = -1;
    for (int k = 0; k < 42; ++k) {
        days[k] = localDateTime(bounds[k]);
        numbers[k] =
            days[k].day == 1 ? monthName(days[k].month, false) + u" 1" : toWide(std::to_string(days[k].day));
        const Rect cell = cellOf(k);
        pills[k] = {cell.x + 6, cell.y + 5,
                    std::max(canvas.measureText(numbers[k], numberFont(k)) + 14, 24.0f), 22};
        // Today's pill is left out because it looks the same under the pointer. -1 means that no
        // number is hovered.
        if (bounds[k] != today && hoveredNumber < 0 && underPointer(*this, pills[k])) hoveredNumber = k;
    }

    // The grid under the items: the weekdays' heads, the cells with their lines and the days' numbers.
    BackdropKey key;
    // Whatever the grid callback's look depends on must be in this key, or a kept picture would go
    // stale; drawCalendarGrid adds the theme's colours and fonts itself.
    key.add(kCalMonth).add(r).add(rangeFrom).add(today).add(anchorMonth).add(monday).add(hoveredNumber);
    drawCalendarGrid(
        r, key,
        [&] {
            const FontSpec head = headFont(10.5f, 700, true);
            // Weekday 0 is Sunday: in a week from Monday, column 0 takes index 1 and column 6
            // wraps from 7 to 0.
            for (int i = 0; i < 7; ++i)
                canvas.drawText(weekdayName((i + (monday ? 1 : 0)) % 7, false),
                                {r.x + i * cw + 10, r.y, cw - 12, 30}, head, t[Role::muted], kAlignLeft, true,
                                true, false);
            canvas.line(r.x, r.y + 29.5f, r.x + r.width, r.y + 29.5f, t[Role::line], 1);
            for (int k = 0; k < 42; ++k) {
                const Rect cell = cellOf(k);
                const bool inMonth = days[k].month == anchorMonth;
                // This tint must match the paper colour in drawMonthItems, which blends its chips
                // over it.
                if (!inMonth) canvas.fillRect(cell, tintOn(t[Role::background], t[Role::text], 0.025f));
                if (k % 7 > 0)
                    canvas.line(cell.x + 0.5f, cell.y, cell.x + 0.5f, cell.y + rh, t[Role::line], 1);
                canvas.line(cell.x, cell.y + rh - 0.5f, cell.x + cw, cell.y + rh - 0.5f, t[Role::line], 1);
                Color ink = inMonth ? t[Role::text] : t[Role::muted];
                if (bounds[k] == today) {
                    canvas.fillRound(pills[k], 11, t[Role::accent]);
                    ink = t[Role::onAccent];
                } else if (k == hoveredNumber) {
                    canvas.fillRound(pills[k], 11, t[Role::hover]);
                }
                canvas.drawText(numbers[k], pills[k], numberFont(k), ink, kAlignCentre, true, false, false);
            }
        },
        [&](const CalItemsPass& pass) { drawMonthItems(r, bounds, days, pills, anchorMonth, pass); });
}

// May run more than once for a frame, so its layout must depend only on its arguments and the
// calendar's state. bounds holds 43 entries, days and pills 42. Regions go in from the back to the
// front: cell, number, then chips.
void App::drawMonthItems(Rect r, const int64_t* bounds, const CivilTime* days, const Rect* pills,
                         int anchorMonth, const CalItemsPass& pass) {
    const Theme& t = theme();
    const float cw = r.width / 7, rh = (r.height - 30) / 6;
    const FontSpec chipFont = bodyFont(12, 600), lightChipFont = bodyFont(12, 400),
                   clockFont = bodyFont(11.5f, 400);
    // A row takes 20 px below the number's 30: a cell of 100 px has room for three, and one under
    // 52 px for none.
    const int rows = std::max(0, int((rh - 32) / 20));
    auto cellOf = [&](int k) { return Rect{r.x + (k % 7) * cw, r.y + 30 + (k / 7) * rh, cw, rh}; };
    const std::vector<ItemSpan> spans = itemSpans(calItems);
    std::vector<Occurrence> items;
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 7; ++j) {
            const int64_t day = bounds[7 * i + j], nextDay = bounds[7 * i + j + 1];
            const Rect cell = cellOf(7 * i + j);
            // A skipped cell adds no regions either; after a partial redraw drawCalendarGrid
            // restores those of the whole pass.
            if (!pass.draws(cell)) continue;
            const bool inMonth = days[7 * i + j].month == anchorMonth;
            // What the cell is painted with, for the chips laid over it.
            const Color paper =
                inMonth ? t[Role::background] : tintOn(t[Role::background], t[Role::text], 0.025f);
            HotRect& whole = addHot(cell, kHotCalEmpty);
            whole.id = day;
            // calClick reads index 1 as a new event from 9:00 to 10:00 on this day.
            whole.index = 1;
            HotRect& show = addHot(pills[7 * i + j], kHotCalShowDay);
            show.id = day;
            show.tooltip = u"Show the day";

            items.clear();
            // spans runs parallel to calItems. The matches are copied, so sorting a day leaves
            // that pairing intact, and an item over several days shows in each cell it meets.
            for (size_t k = 0; k < spans.size(); ++k)
                if (spans[k].meets(day, nextDay)) items.push_back(calItems[k]);
            dayItemOrder(items);
            const int count = int(items.size());
            for (int k = 0; k < count; ++k) {
                const float y = cell.y + 30 + 20 * k;
                // The last row is given up only when the items don't all fit. With three rows,
                // three items all show, but five show two and "+3 more"; with no rows the line
                // still takes the first place.
                if (k >= rows - 1 && rows < count) {
                    const Rect more{cell.x + 6, y, cw - 12, 18};
                    if (pass.shows(underPointer(*this, more), more))
                        canvas.fillRound(more, 4, t[Role::hover]);
                    canvas.drawText(u"+" + toWide(std::to_string(count - k)) + u" more",
                                    {more.x + 6, more.y, more.width - 8, 18}, chipFont, t[Role::dim],
                                    kAlignLeft, true, true, false);
                    addHot(more, kHotCalShowDay).id = day;
                    break;
                }
                const Occurrence& o = items[size_t(k)];
                const Rect chip{cell.x + 4, y, cw - 8, 18};
                // The tooltip follows the pointer itself, while the painted hover follows what the
                // pass allows.
                const bool under = underPointer(*this, chip), hover = pass.shows(under, chip);
                const Color color = itemColor(o);
                const std::u16string title = itemTitle(o.title);
                if (o.isTask) {
                    if (hover) canvas.fillRound(chip, 4, t[Role::hover]);
                    drawTaskCheck(chip.x + 3, chip.y + 2.5f, 13, o, color, nullptr, pass);
                    float x = chip.x + 21;
                    if (!o.allDay) {
                        const std::u16string clock = clockText(o.start, true);
                        const float w = canvas.measureText(clock, clockFont);
                        canvas.drawText(clock, {x, chip.y, w + 1, 18}, clockFont, t[Role::muted], kAlignLeft,
                                        true, false, false);
                        x += w + 6;
                    }
                    drawItemTitle(*this, title, {x, chip.y, chip.x + chip.width - 4 - x, 18}, chipFont,
                                  o.isDone);
                } else if (!o.allDay && o.end - o.start < 86400) {
                    // Timed items shorter than 24 hours get a dot and their start time, even in a
                    // cell they reach after midnight; longer and all-day ones become bars.
                    if (hover) canvas.fillRound(chip, 4, t[Role::hover]);
                    canvas.fillCircle(chip.x + 7, chip.y + 9, 3.5f, color);
                    const std::u16string clock = clockText(o.start, true);
                    const float w = canvas.measureText(clock, clockFont) + 4;
                    canvas.drawText(clock, {chip.x + 15, chip.y, w, 18}, clockFont, t[Role::muted],
                                    kAlignLeft, true, false, false);
                    const float tx = chip.x + 17 + w;
                    canvas.drawText(title, {tx, chip.y, chip.x + chip.width - 4 - tx, 18},
                                    pendingInvitation(o) ? lightChipFont : chipFont, t[Role::text],
                                    kAlignLeft, true, true, false);
                } else {
                    Color ink{1, 1, 1, 1};
                    if (pendingInvitation(o)) {
                        // The faint fill needs the theme's text colour, as white would not stand
                        // out on it. Hovering doesn't change this bar.
                        canvas.fillRound(chip, 4, tintOn(paper, color, 0.18f));
                        canvas.strokeRound(chip, 4, color, 1);
                        ink = t[Role::text];
                    } else {
                        canvas.fillRound(chip, 4, tintOn(paper, color, hover ? 1.0f : 0.88f));
                    }
                    canvas.drawText(title, {chip.x + 6, chip.y, chip.width - 10, 18}, chipFont, ink,
                                    kAlignLeft, true, true, false);
                }
                // calClick looks the item up by key to choose between the task editor and the
                // event card, and passes id on to the card.
                HotRect& h = addHot(chip, kHotCalItem);
                h.key = o.sid;
                h.id = o.rid;
                // Only the item under the pointer shows its tooltip: the others are not worth their dates.
                if (under) h.tooltip = title + u"\n" + dateRangeText(o.start, o.end, o.allDay);
            }
        }
    }
}

}  // namespace kivo
