// The calendar's right-hand side: its toolbar (Today, Previous, Next, the title of the span shown, the
// layout switcher, New event), the body of the layout, and last the task check boxes the body drew, so that
// a check box wins over the item under it.

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "ui/color_blend.h"
#include "views/calendar/cal_items_pass.h"
#include "views/calendar/cal_navigation.h"
#include "views/calendar/cal_pieces.h"
#include "views/calendar/cal_texts.h"

namespace kivo {

Rect App::drawCalendarPaper(Rect r) {
    const Theme& t = theme();
    if (t.id != "grey") {
        canvas.fillRect(r, t[Role::background]);
        return r;
    }
    canvas.fillRect(r, t[Role::sidebar]);
    const Rect c{r.x + 8, r.y + 8, r.width - 16, r.height - 16};
    canvas.fillRound(c, 14, t[Role::background]);
    return c;
}

void App::drawCalendarGrid(Rect body, BackdropKey key, const std::function<void()>& grid,
                           const std::function<void(const CalItemsPass&)>& items) {
    const Theme& t = theme();
    key.add(t.id).add(t.colors).add(t.displayFont).add(t.bodyFont).add(t.capsSpacing);
    // From the body's top to the bottom of the area, the grey theme's margins with it.
    const Rect r = calendarRect;
    const Rect box{r.x, body.y, r.width, r.y + r.height - body.y};
    // The items may be listed before they are drawn: their regions and check boxes come anew each time.
    const size_t firstHot = hots.size(), firstCheck = taskChecks.size();
    auto dropAfter = [&](size_t hot, size_t check) {
        hots.erase(hots.begin() + std::ptrdiff_t(hot), hots.end());
        taskChecks.erase(taskChecks.begin() + std::ptrdiff_t(check), taskChecks.end());
    };
    std::vector<Rect> lively;
    const bool kept = calGridItems.paintOver(
        canvas, box, calGrid, key,
        [&] {
            canvas.pushClip(box);
            canvas.pushClip(drawCalendarPaper(r));
            grid();
            canvas.popClip();
            canvas.popClip();
        },
        [&](bool forPicture) {
            dropAfter(firstHot, firstCheck);
            lively.clear();
            items(forPicture ? CalItemsPass::kept(lively) : CalItemsPass::straight());
        });
    if (!kept || lively.empty()) return;
    // The items under the pointer, drawn again as it shows them over the kept grid, with all that meets
    // their boxes; the regions stay those of the whole pass.
    Rect part = lively[0];
    for (const Rect& l : lively) {
        const float right = std::max(part.x + part.width, l.x + l.width);
        const float bottom = std::max(part.y + part.height, l.y + l.height);
        part.x = std::min(part.x, l.x);
        part.y = std::min(part.y, l.y);
        part.width = right - part.x;
        part.height = bottom - part.y;
    }
    part = {part.x - 1, part.y - 1, part.width + 2, part.height + 2};
    const size_t regions = hots.size(), checks = taskChecks.size();
    calGrid.redrawPart(canvas, box, part, [&] { items(CalItemsPass::over(part)); });
    dropAfter(regions, checks);
}

void App::drawCalendar(Rect r) {
    const Theme& t = theme();
    calendarRect = r;
    // The month, week and day grids bring their own paper with them (drawCalendarGrid): here it goes
    // under the toolbar only.
    const float bodyTop = (t.id == "grey" ? r.y + 8 : r.y) + 58;
    if (calView != kCalAgenda) canvas.pushClip({r.x, r.y, r.width, bodyTop - r.y});
    const Rect c = drawCalendarPaper(r);
    if (calView != kCalAgenda) canvas.popClip();
    canvas.pushClip(c);

    const FontSpec buttonFont = bodyFont(13, 600);
    const Rect today{c.x + 20, c.y + 13, canvas.measureText(u"Today", buttonFont) + 26, 32};
    if (underPointer(*this, today)) canvas.fillRound(today, t.smallRadius, t[Role::hover]);
    canvas.strokeRound(today, t.smallRadius, t[Role::line], 1);
    canvas.drawText(u"Today", today, buttonFont, t[Role::text], kAlignCentre, true, true, false);
    addHot(today, kHotCalToday).tooltip = u"Today (T)";
    const Rect previous{today.x + today.width + 8, c.y + 13, 32, 32};
    const Rect next{previous.x + 34, c.y + 13, 32, 32};
    iconButton("left", previous, kHotCalPrevious, t[Role::dim], u"Previous (\u2190)", false, t[Role::dim]);
    iconButton("right", next, kHotCalNext, t[Role::dim], u"Next (\u2192)", false, t[Role::dim]);
    const Rect newEvent{c.x + c.width - 60, c.y + 13, 32, 32};
    iconButton("plus", newEvent, kHotNewEvent, t[Role::dim], u"New event (C)", false, t[Role::dim]);

    static constexpr const char16_t* kLabels[] = {u"Month", u"Week", u"Day", u"Agenda"};
    static constexpr const char16_t* kKeys[] = {u"M", u"W", u"D", u"A"};
    const float titleX = previous.x + 76;
    std::u16string title = calendarTitle(calView, calAnchor, rangeFrom, rangeTo);
    FontSpec titleFont = t.capsTitles ? headFont(18, 700, false) : bodyFont(20, 700);
    const float titleWidth = canvas.measureText(title, titleFont);
    // A window too narrow for the title beside the switcher's labels shows the layouts' keys in the
    // switcher instead, and then the title smaller (down to 13 px): the span shown stays readable.
    auto switcherWidths = [&](const char16_t* const* labels, float* widths) {
        float total = 0;
        for (int i = 0; i < 4; ++i) total += widths[i] = canvas.measureText(labels[i], buttonFont) + 26;
        return total;
    };
    float widths[4];
    float total = switcherWidths(kLabels, widths);
    const bool keysOnly = newEvent.x - 10 - total - 12 - titleX < titleWidth;
    if (keysOnly) total = switcherWidths(kKeys, widths);
    const Rect switcher{newEvent.x - 10 - total, c.y + 13, total, 32};
    float sx = switcher.x;
    for (int i = 0; i < 4; ++i) {
        const Rect seg{sx, switcher.y, widths[i], 32};
        const bool current = i == calView;
        if (current)
            canvas.fillRect(seg, t[Role::accentSoft]);
        else if (underPointer(*this, seg))
            canvas.fillRect(seg, t[Role::hover]);
        canvas.drawText(keysOnly ? kKeys[i] : kLabels[i], seg, buttonFont,
                        current ? t[Role::text] : t[Role::dim], kAlignCentre, true, true, false);
        HotRect& h = addHot(seg, kHotCalLayout);
        h.index = i;
        h.tooltip = std::u16string(kLabels[i]) + u" (" + kKeys[i] + u")";
        sx += widths[i];
    }
    canvas.strokeRound(switcher, t.smallRadius, t[Role::line], 1);

    const float room = switcher.x - 12 - titleX;
    if (keysOnly) {
        // A day's title that won't fit even at 13 px gives way to its short form.
        const float whole = titleFont.size;
        auto fitted = [&](float width) { return std::max(13.0f, std::floor(whole * (room - 1) / width)); };
        titleFont.size = std::min(whole, fitted(titleWidth));
        if (calView == kCalDay && canvas.measureText(title, titleFont) > room - 1) {
            title = shortDayTitle(calAnchor);
            titleFont.size = whole;
            titleFont.size = std::min(whole, fitted(canvas.measureText(title, titleFont)));
        }
    }
    canvas.drawText(title, {titleX, c.y, room, 58}, titleFont, t[Role::text], kAlignLeft, true, true, false);
    canvas.line(c.x, c.y + 57.5f, c.x + c.width, c.y + 57.5f, t[Role::line], 1);

    const Rect body{c.x, c.y + 58, c.width, c.height - 58};
    taskChecks.clear();
    switch (calView) {
        case kCalMonth:
            drawMonthGrid(body);
            break;
        case kCalWeek:
            drawTimeGrid(body, 7);
            break;
        case kCalDay:
            drawTimeGrid(body, 1);
            break;
        default:
            drawAgenda(body);
            break;
    }
    for (const TaskCheck& check : taskChecks) {
        HotRect& h = addHot(check.hit, kHotTaskCheck);
        h.key = check.sid;
        h.index = check.done ? 1 : 0;
        h.tooltip = check.done ? u"Mark not done" : u"Mark done";
    }
    taskChecks.clear();
    canvas.popClip();
}

}  // namespace kivo
