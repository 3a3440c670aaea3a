// The calendar's left column: the Settings and "Mail" buttons with the title, New event, the mini month
// with its busy dots, the tasks overdue or due today, "Coming up" for the next 30 days, and the rail.

#include <algorithm>

#include "app/app.h"
#include "calendar/calendar_clock.h"
#include "calendar/calendar_days.h"
#include "calendar/civil_time.h"
#include "store/store.h"
#include "ui/color_blend.h"
#include "ui/wide_text.h"
#include "views/calendar/cal_navigation.h"
#include "views/calendar/cal_pieces.h"
#include "views/calendar/cal_texts.h"
#include "views/view_header.h"

namespace kivo {

void App::drawCalendarBar(Rect r) {
    // Reloads before anything is drawn, so the lists and busy days below match the current
    // calendarTick.
    if (calendarTick != calLoadedVersion) reloadCalendar();
    // Kept as a picture while its drawing calls stay the same; its regions come anew each time it runs.
    const size_t firstHot = hots.size();
    calBar.paintListed(canvas, r, [&] {
        // Cuts the list back to its length before the bar, so a repeated run replaces the bar's
        // regions and does not add a second set. Regions registered earlier by other parts stay.
        hots.erase(hots.begin() + std::ptrdiff_t(firstHot), hots.end());
        drawCalendarBarParts(r);
    });
}

// Lays the column out from top to bottom. The parts down to the mini month have fixed places;
// below it O carries the top of the next section, and railTop is the limit that each optional part
// is checked against before it is drawn.
void App::drawCalendarBarParts(Rect r) {
    const Theme& t = theme();
    const float x = r.x, w = r.width, h = r.height;
    // The content is inset by 18 on both sides, and cw is a seventh of what is left, shared by the
    // weekday initials and the day cells so that they line up.
    const float d = x + 18, e = w - 36, cw = e / 7;
    const bool grey = t.id == "grey";
    canvas.fillRect(r, t[Role::sidebar]);
    if (!grey) canvas.line(x + w - 0.5f, r.y, x + w - 0.5f, r.y + h, t[Role::sidebarLine], 1);

    const float right = viewHeader(*this, d, 20, kHotCalBack, u"Back to mail (Shift+C)");
    canvas.drawText(u"Calendar", {right + 10, 20, d + e - right - 10, 32}, headFont(11, 700, true),
                    t[Role::accent], kAlignRight, true, true, false);

    // New event.
    const Rect button{d, 68, e, grey ? 44.0f : 38.0f};
    newItemButton(*this, button, u"New event", kHotNewEvent, u"New event (C)");

    // The mini month.
    const float top = 68 + button.height + 18;
    const int64_t now = calendarNow(), today = localDayStart(now);
    // A year of 0 means no month has been picked yet. It is filled from the focused day, or from
    // now without one, and then left alone here, so paging the mini month is not undone by the
    // next paint.
    if (miniYear == 0) {
        const CivilTime a = localDateTime(calAnchor ? calAnchor : now);
        miniYear = a.year;
        miniMonth = a.month;
    }
    // Read once and used for both the initials and the grid's first day; the two must agree or the
    // dates would stand under the wrong weekday.
    const bool monday = weekStartsMonday(db);
    canvas.drawText(monthName(miniMonth, true) + u" " + toWide(std::to_string(miniYear)),
                    {d + 24, top - 4, e - 48, 30}, bodyFont(14, 600), t[Role::sidebarText], kAlignCentre,
                    true, true, false);
    iconButton("left", {d - 6, top - 4, 30, 30}, kHotMiniPrevious, t[Role::sidebarMuted], u"Previous month",
               false, t[Role::sidebarMuted]);
    iconButton("right", {d + e - 24, top - 4, 30, 30}, kHotMiniNext, t[Role::sidebarMuted], u"Next month",
               false, t[Role::sidebarMuted]);
    const FontSpec initials = headFont(10, 700, false);
    for (int i = 0; i < 7; ++i)
        canvas.drawText(weekdayName((i + (monday ? 1 : 0)) % 7, false).substr(0, 2),
                        {d + i * cw, top + 32, cw, 16}, initials, t[Role::sidebarMuted], kAlignCentre, true,
                        false, false);
    int64_t day = monthGridStart(miniYear, miniMonth, monday);
    // Steps by local days and not by 86400 seconds, because a day on which the clocks change is
    // longer or shorter. Each cell's value can then be matched exactly with today, calAnchor and
    // miniBusyDays. Six rows are drawn even for a short month, so the sections below do not jump.
    for (int k = 0; k < 42; ++k, day = localDayShift(day, 1)) {
        const Rect cell{d + float(k % 7) * cw, top + 54 + 30 * float(k / 7), cw, 30};
        const float cx = cell.x + cw / 2, cy = cell.y + 13;
        const CivilTime c = localDateTime(day);
        // The month number is enough, since 42 days cannot reach the same month of another year.
        const bool inMonth = c.month == miniMonth;
        Color ink = inMonth ? t[Role::sidebarText] : withAlpha(t[Role::sidebarMuted], 0.6f);
        int weight = 500;
        // Today comes before the focused day, and that before hover: when today is focused, only
        // the filled circle shows.
        if (day == today) {
            canvas.fillCircle(cx, cy, 12, t[Role::accent]);
            ink = t[Role::onAccent];
            weight = 700;
        } else if (day == calAnchor) {
            canvas.strokeRound({cx - 12, cy - 12, 24, 24}, 12, t[Role::accent], 1.5f);
        } else if (underPointer(*this, cell)) {
            canvas.fillCircle(cx, cy, 12, t[Role::sidebarHover]);
        }
        canvas.drawText(toWide(std::to_string(c.day)), {cell.x, cy - 10, cw, 20}, bodyFont(12.5f, weight),
                        ink, kAlignCentre, true, false, false);
        // The day's circle ends at cell.y + 25, where this dot of radius 2 begins, so the two
        // touch without overlapping.
        if (miniBusyDays.count(day))
            canvas.fillCircle(
                cx, cell.y + 27, 2,
                day == today ? t[Role::accent] : withAlpha(t[Role::accent], inMonth ? 1.0f : 0.5f));
        // The cell's local midnight travels as the id, so cells of the neighbouring months carry
        // their true date too.
        addHot(cell, kHotMiniDay).id = day;
    }

    // The tasks overdue or due today.
    auto heading = [&](float y, const char16_t* text) {
        canvas.line(d - 4, y, d + 16, y, t[Role::accent], 1);
        canvas.drawText(text, {d + 24, y - 8, e - 24, 16}, headFont(10.5f, 700, true), t[Role::accent],
                        kAlignLeft, true, true, false);
    };
    // What stands between the mini month and the rail is left out where a short window has no room for it.
    const float railTop = r.y + h - 56;
    // The grid ends at top + 54 + 6 * 30 = top + 234, which leaves a gap of 16.
    float O = top + 250;
    if (!dueTasks.empty() && O + 8 <= railTop) {
        heading(O, u"Tasks");
        const Rect all{d + e - 40, O - 10, 40, 20};
        canvas.drawText(u"All", all, bodyFont(12, 600),
                        underPointer(*this, all) ? t[Role::sidebarText] : t[Role::accent], kAlignRight, true,
                        false, false);
        addHot(all, kHotRailTasks).tooltip = u"All tasks (Shift+T)";
        float y = O + 14;
        size_t shown = 0;
        // Stops at four rows or at the first that would run into the rail. shown counts the rows
        // drawn, so with six due tasks and enough room the line below says "+2 more", and rows
        // lost to a short window are counted in it too.
        for (size_t i = 0; i < dueTasks.size() && i < 4 && y + 30 <= railTop; ++i, y += 30) {
            shown = i + 1;
            const CalEvent& task = dueTasks[i];
            // dueTaskStates runs parallel to dueTasks and must have an entry for every task; 1
            // marks an overdue one.
            const bool overdue = dueTaskStates[i] == 1;
            const Rect row{d - 8, y, e + 16, 30};
            if (underPointer(*this, row)) canvas.fillRound(row, t.smallRadius, t[Role::sidebarHover]);
            addHot(row, kHotTaskRow).key = task.sid;
            const Rect ring{d, y + 8, 14, 14};
            // The clickable area is 4 larger than the ring on each side, 22 by 22, and still lies
            // inside the row. Both regions carry the task's sid and differ in kind.
            const Rect ringHit{ring.x - 4, ring.y - 4, 22, 22};
            canvas.strokeRound(ring, 7,
                               underPointer(*this, ringHit) ? t[Role::accent]
                               : overdue                    ? t[Role::danger]
                                                            : t[Role::sidebarMuted],
                               1.6f);
            // An overdue task needs its day, while one due today shows only its time, or nothing
            // when it has none.
            const std::u16string due = overdue       ? relativeDueText(task)
                                       : task.allDay ? std::u16string()
                                                     : clockText(task.start, true);
            const FontSpec dueFont = bodyFont(11.5f, overdue ? 600 : 400);
            // S is the room kept at the right for the due text. At 0 the title gets the whole
            // width and no due text is drawn.
            const float S = due.empty() ? 0 : canvas.measureText(due, dueFont) + 4;
            canvas.drawText(itemTitle(task.title), {d + 24, y, e - 28 - S, 30}, bodyFont(13, 500),
                            t[Role::sidebarText], kAlignLeft, true, true, false);
            if (S > 0)
                canvas.drawText(due, {d + e - S, y, S, 30}, dueFont,
                                overdue ? t[Role::danger] : t[Role::sidebarMuted], kAlignRight, true, false,
                                false);
            HotRect& check = addHot(ringHit, kHotTaskCheck);
            check.key = task.sid;
            check.tooltip = u"Mark done";
        }
        if (dueTasks.size() > shown && y + 22 <= railTop) {
            canvas.drawText(u"+" + toWide(std::to_string(dueTasks.size() - shown)) + u" more",
                            {d + 26, y, e - 26, 22}, bodyFont(12, 400), t[Role::sidebarMuted], kAlignLeft,
                            true, true, false);
            addHot({d, y, e, 22}, kHotRailTasks);
            y += 24;
        }
        // Moves "Coming up" below the tasks. Without that section O keeps its place under the mini
        // month.
        O = y + 16;
    }

    // "Coming up".
    if (O + 8 <= railTop) heading(O, u"Coming up");
    const float Q = O + 16;
    // In a short window Q can pass railTop; the height is then held at 0 and not negative.
    comingRect = {x, Q, w, std::max(railTop - Q, 0.0f)};
    const float count = float(comingUp.size());
    // Clamped on every paint, since the list may have shrunk or the window grown since the last
    // scroll. Twenty entries at 50 each in a band of 400 allow at most 600. The inner max keeps
    // the upper bound from falling below 0, which std::clamp does not allow.
    comingScroll = std::clamp(comingScroll, 0.0f, std::max(50 * count - comingRect.height, 0.0f));
    canvas.pushClip(comingRect);
    if (comingUp.empty())
        canvas.drawText(u"Nothing in the next 30 days.", {d, Q + 10, e, 20}, bodyFont(13, 400),
                        t[Role::sidebarMuted], kAlignLeft, true, true, false);
    const FontSpec titleFont = bodyFont(13.5f, 600), whenFont = bodyFont(12, 400);
    for (size_t i = 0; i < comingUp.size(); ++i) {
        const float y = Q - comingScroll + 50 * float(i);
        // Skips rows wholly outside the band, so a long list costs little; partly visible ones go
        // on and are cut by the clip.
        if (y + 46 < Q || y > comingRect.y + comingRect.height) continue;
        const Occurrence& o = comingUp[i];
        const Rect row{d - 8, y, e + 16, 46};
        if (underPointer(*this, row)) canvas.fillRound(row, t.smallRadius, t[Role::sidebarHover]);
        canvas.fillRound({row.x + 8, y + 6, 3, 34}, 1.5f, itemColor(o));
        canvas.drawText(itemTitle(o.title), {row.x + 20, y + 4, row.width - 28, 20}, titleFont,
                        t[Role::sidebarText], kAlignLeft, true, true, false);
        // An all-day start is a UTC date. Read directly as local time, it would show the day
        // before anywhere west of UTC.
        const CivilTime c = localDateTime(o.allDay ? utcDateAsLocal(o.start) : o.start);
        std::u16string when = weekdayName(c.weekday, false) + u", " + monthName(c.month, false) + u" " +
                              toWide(std::to_string(c.day));
        when += o.allDay ? std::u16string(u" \u00b7 all day") : u" \u00b7 " + clockText(o.start, true);
        canvas.drawText(when, {row.x + 20, y + 24, row.width - 28, 18}, whenFont, t[Role::sidebarMuted],
                        kAlignLeft, true, true, false);
        // The clip cuts only the drawing, so the region is trimmed by hand. A row starting 20
        // above the band keeps a region 26 high from Q, and a click on the part hidden under the
        // heading does not open it.
        const float hitTop = std::max(y, Q), hitBottom = std::min(y + 46, comingRect.y + comingRect.height);
        HotRect& hot = addHot({row.x, hitTop, row.width, hitBottom - hitTop}, kHotCalItem);
        hot.key = o.sid;
        hot.id = o.rid;
    }
    canvas.popClip();

    // Drawn after popClip, because the rail lies below the list's band and would be cut away by
    // its clip.
    canvas.line(x, r.y + h - 55.5f, x + w, r.y + h - 55.5f, t[Role::sidebarLine], 1);
    drawRail(d, h - 56, e, 2);
}

}  // namespace kivo
