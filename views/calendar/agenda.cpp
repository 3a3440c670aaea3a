// The agenda layout: the occurrences of the 90 days from the focused day under one heading per day, in a
// list that scrolls.

#include <algorithm>

#include "app/app.h"
#include "calendar/calendar_clock.h"
#include "calendar/calendar_days.h"
#include "calendar/civil_time.h"
#include "ui/wide_text.h"
#include "views/calendar/cal_items_pass.h"
#include "views/calendar/cal_pieces.h"
#include "views/calendar/cal_texts.h"

namespace kivo {

void App::drawAgenda(Rect r) {
    const Theme& t = theme();
    gridRect = r;
    const float L = r.x + 28, W = std::min(r.width - 56, 980.0f);

    // Each item under the local day it starts on (an all-day one under its date), items that began before
    // the range under its first day.
    std::vector<AgendaDay> groups;
    for (const Occurrence& o : calItems) {
        int64_t key = o.allDay ? utcDateAsLocal(o.start) : localDayStart(o.start);
        key = std::max(key, rangeFrom);
        auto it =
            std::find_if(groups.rbegin(), groups.rend(), [key](const AgendaDay& g) { return g.day == key; });
        if (it == groups.rend()) {
            groups.push_back({key, {}});
            groups.back().occurrences.push_back(o);
        } else {
            it->occurrences.push_back(o);
        }
    }
    agendaDayOrder(groups);
    float content = 40;
    for (const AgendaDay& g : groups) content += 58 * float(g.occurrences.size()) + 24;
    gridHeight = content;
    gridScroll = gridScroll < 0 ? 0 : std::clamp(gridScroll, 0.0f, std::max(content - r.height, 0.0f));

    canvas.pushClip(r);
    const int64_t today = localDayStart(calendarNow());
    if (groups.empty())
        canvas.drawText(u"Nothing on the calendar in the next 90 days.", {L, r.y + 40, W, 24},
                        bodyFont(15, 400), t[Role::muted], kAlignLeft, true, true, false);
    const FontSpec dayFont = bodyFont(28, 700), captionFont = headFont(10.5f, 700, true),
                   timeFont = headFont(11.5f, 400, false), titleFont = bodyFont(15, 600),
                   detailFont = bodyFont(12.5f, 400);
    float top = r.y + 12 - gridScroll;
    for (const AgendaDay& g : groups) {
        const float n = float(g.occurrences.size());
        if (top + 58 * n + 24 >= r.y && top <= r.y + r.height) {
            const CivilTime c = localDateTime(g.day);
            canvas.drawText(toWide(std::to_string(c.day)), {L, top + 8, 60, 34}, dayFont,
                            g.day == today ? t[Role::accent] : t[Role::text], kAlignLeft, true, false, false);
            canvas.drawText(monthName(c.month, false) + u" " + weekdayName(c.weekday, false),
                            {L, top + 42, 80, 16}, captionFont, t[Role::muted], kAlignLeft, true, true,
                            false);
            for (size_t i = 0; i < g.occurrences.size(); ++i) {
                const Occurrence& o = g.occurrences[i];
                const Rect row{L + 96, top + 4 + 58 * float(i), W - 96, 50};
                if (underPointer(*this, row)) canvas.fillRound(row, t.smallRadius, t[Role::hover]);
                canvas.drawText(o.allDay ? std::u16string(u"All day") : clockText(o.start, false),
                                {row.x + 8, row.y, 90, 50}, timeFont, t[Role::dim], kAlignLeft, true, true,
                                false);
                const Color color = itemColor(o);
                canvas.fillRound({row.x + 104, row.y + 6, 3, 38}, 1.5f, color);
                float tx = row.x + 118;
                if (o.isTask) {
                    drawTaskCheck(tx, row.y + 8, 16, o, color, &r, CalItemsPass::straight());
                    tx += 24;
                }
                drawItemTitle(*this, itemTitle(o.title), {tx, row.y + 5, row.x + row.width - 52 - tx, 22},
                              titleFont, o.isTask && o.isDone);
                std::u16string detail;
                if (o.isTask)
                    detail = o.allDay ? u"Task" : u"Task \u00b7 due " + clockText(o.start, false);
                else if (o.allDay)
                    detail = dateRangeText(o.start, o.end, true);
                else
                    detail = clockText(o.start, false) + u" \u2013 " + clockText(o.end, false);
                if (!o.location.empty()) detail += u" \u00b7 " + toWide(o.location);
                if (o.isInvite) detail += u" \u00b7 " + toWide(attendanceLabel(o.myStatus));
                canvas.drawText(detail, {row.x + 118, row.y + 27, row.width - 170, 18}, detailFont,
                                t[Role::muted], kAlignLeft, true, true, false);
                if (o.isRecurring)
                    canvas.drawIcon("repeat", row.x + row.width - 30, row.y + 17, 16, t[Role::muted], 2,
                                    false);
                HotRect& h = addHot(row, kHotCalItem);
                h.key = o.sid;
                h.id = o.rid;
            }
            canvas.line(L, top + 58 * n + 12, L + W, top + 58 * n + 12, t[Role::line], 1);
        }
        top += 58 * n + 24;
    }
    canvas.popClip();
}

}  // namespace kivo
