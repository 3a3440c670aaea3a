// The event editor's sheet: the header, the scrolling body (title, when, repeat, place, reminders, people
// and the mailbox they are invited from, notes, colour) and the footer with the error line, Save and Cancel.

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "calendar/calendar_days.h"
#include "calendar/recurrence.h"
#include "calendar/reminder_text.h"
#include "core/text.h"
#include "ui/color_blend.h"
#include "ui/parse_color.h"
#include "ui/sheet_frame.h"
#include "ui/wide_text.h"
#include "views/calendar/cal_pieces.h"

namespace kivo {

namespace {

// An empty text counts as blank too, since all_of is true for an empty range.
bool onlyBlanks(std::u16string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; });
}

}  // namespace

// Lays out, paints and registers the clickable places in one pass from top to bottom, with y as
// the running position. A new section must advance y by its full height, because the scroll range
// and the sheet's height are both taken from the final y.
void App::drawEventEditor(Rect r) {
    EventEditor& ed = editor;
    const Theme& t = theme();
    const float x = r.x + 28, W = r.width - 56;
    const std::u16string heading = ed.isNew            ? u"New event"
                                   : ed.occurrenceMode ? u"Edit this time only"
                                                       : u"Edit event";
    drawSheetFrame(*this, r, {.title = heading, .titleWidth = W - 60, .closeKind = kHotEditorCancel});

    // The body scrolls in its band; what it registers outside the band is taken away again below.
    const Rect band{r.x, r.y + 62, r.width, r.height - 132};
    // The band leaves 62 px for the header and 70 px for the footer, together the 132 taken from
    // the sheet's height.
    ed.viewportHeight = band.height;
    // The content height is the one measured by the previous drawing, since this one knows its own
    // only at the end. The inner max gives a range of zero when everything fits.
    ed.scroll = std::clamp(ed.scroll, 0.0f, std::max(0.0f, ed.contentHeight - ed.viewportHeight));
    // Marks where the body's hot rects begin, so that the trimming below leaves the header's close
    // button alone.
    const size_t firstHot = hots.size();
    canvas.pushClip(band);
    // Everything in the body is placed from here, so scrolling moves the drawing and its hot rects
    // together.
    const float bodyTop = band.y - ed.scroll;
    float y = bodyTop;
    const FontSpec labelFont = headFont(10, 700, true);
    // Draws at the current y and moves it on 22 px, the 16 px line and a gap, so the caller's next
    // piece lands below the label.
    auto label = [&](std::u16string_view text) {
        canvas.drawText(text, {x, y, W, 16}, labelFont, t[Role::muted], kAlignLeft, true, true, false);
        y += 22;
    };
    const Color fieldFill = mix(t[Role::background], t[Role::panel]);
    auto field = [&](EditField& f, Rect box, const FontSpec& font) {
        editField(f, box, t.smallRadius, fieldFill, t[Role::panelBorder], t[Role::accent], t[Role::text],
                  withAlpha(t[Role::muted], 0.8f), font, 12, 12);
    };
    // Chips that wrap to a new row 38 px lower when the next would pass the right edge.
    float cx = x, cy = 0;
    // Callers set cx and cy first and read cy afterwards to find the last row. With W at 400,
    // chips 150 wide start at 0 and 156; the third would end at 462, so it starts a new row.
    // Testing cx > x keeps a chip wider than the row from leaving an empty row above it.
    auto chipAt = [&](float width) {
        if (cx > x && cx + width > x + W) {
            cx = x;
            cy += 38;
        }
        const Rect box{cx, cy, width, 32};
        cx += width + 6;
        return box;
    };

    field(ed.title, {x, y, W, 44}, bodyFont(18, 600));
    y += 58;

    // The pen carries its own y through the two time rows, so y must be taken back from it before
    // anything is placed below them. startsY keeps the height of the first row for the All day
    // box.
    Pen pen{x, y, W};
    const float startsY = y;
    editorTimeRow(*this, pen, u"Starts", ed.startDate, ed.startTime, ed.allDay);
    editorTimeRow(*this, pen, u"Ends", ed.endDate, ed.endTime, ed.allDay);
    // The box sits at the right end of the Starts row, and the whole 110 px area with its words is
    // clickable, not just the square.
    const Rect allDayHot{x + W - 110, startsY + 7, 110, 24};
    checkBox({allDayHot.x, allDayHot.y + 2, 20, 20}, ed.allDay, false, t[Role::panelBorder], t[Role::accent]);
    canvas.drawText(u"All day", {allDayHot.x + 28, allDayHot.y, 82, 24}, bodyFont(13.5f, 500), t[Role::text],
                    kAlignLeft, true, true, false);
    addHot(allDayHot, kHotEditorAllDay);
    y = pen.y;
    canvas.drawText(
        u"\u2191 \u2193 change the date or time \u00b7 type \u201cfri\u201d, \u201ctomorrow\u201d, "
        u"\u201c2pm\u201d",
        {x + 72, y, W - 72, 16}, bodyFont(11.5f, 400), t[Role::muted], kAlignLeft, true, true, false);
    y += 22;

    // One occurrence has no rule of its own, so the whole section is left out and nothing there
    // can set one.
    if (!ed.occurrenceMode) {
        label(u"Repeat");
        const FontSpec chipFont = bodyFont(13, 600);
        cx = x;
        cy = y;
        bool matched = false;
        for (int i = 0; i < int(std::size(kRepeatChoices)); ++i) {
            const RepeatChoice& c = kRepeatChoices[i];
            const Rect box{cx, cy, canvas.measureText(c.label, chipFont) + 24, 32};
            cx += box.width + 6;
            const bool on = ed.rrule == c.rrule;
            // Stays false when the rule is none of the offered choices. Such a rule is described
            // below and saved unchanged unless a chip is clicked.
            matched = matched || on;
            if (on) {
                canvas.fillRound(box, t.smallRadius, t[Role::accent]);
            } else {
                if (isHot(box)) canvas.fillRound(box, t.smallRadius, t[Role::hover]);
                canvas.strokeRound(box, t.smallRadius, t[Role::panelBorder], 1);
            }
            canvas.drawText(c.label, box, chipFont, on ? t[Role::onAccent] : t[Role::text], kAlignCentre,
                            true, false, false);
            // The index is the place in kRepeatChoices, from which eventEditorClick takes the
            // rule.
            addHot(box, kHotEditorRepeat).index = i;
        }
        y += 38;
        // Stays empty only when the choice without a rule is selected; then no line is drawn and a
        // smaller gap is enough.
        std::u16string rule;
        if (matched && !ed.rrule.empty())
            rule = toWide(describeRrule(ed.rrule)) + u", from the start date";
        else if (!matched)
            rule = u"Repeats: " + toWide(describeRrule(ed.rrule)) + u" (kept as it is)";
        if (!rule.empty()) {
            canvas.drawText(rule, {x, y, W, 18}, bodyFont(matched ? 12.0f : 13.0f, 400),
                            matched ? t[Role::muted] : t[Role::dim], kAlignLeft, true, true, false);
            y += 28;
        } else {
            y += 6;
        }
    }

    label(u"Where");
    field(ed.place, {x, y, W, 38}, bodyFont(14, 400));
    y += 50;

    label(u"Reminders");
    {
        const FontSpec chipFont = bodyFont(13, 600);
        cx = x;
        cy = y;
        for (size_t i = 0; i < ed.alarms.size(); ++i) {
            const std::u16string text = reminderText(ed.alarms[i]);
            // The 58 px are 31 before the text, for the bell, and 27 after it, for the cross. The
            // text below is given the box's width less the same 58, so the numbers must change
            // together.
            const Rect box = chipAt(canvas.measureText(text, chipFont) + 58);
            canvas.fillRound(box, t.smallRadius, t[Role::accentSoft]);
            canvas.strokeRound(box, t.smallRadius, withAlpha(t[Role::accent], 0.6f), 1);
            canvas.drawIcon("bell", box.x + 10, box.y + 8.5f, 15, t[Role::accent], 2, false);
            canvas.drawText(text, {box.x + 31, box.y, box.width - 58, 32}, chipFont, t[Role::text],
                            kAlignLeft, true, true, false);
            const Rect remove{box.x + box.width - 29, box.y + 3, 26, 26};
            if (isHot(remove)) canvas.fillRound(remove, t.smallRadius, t[Role::hover]);
            canvas.drawIcon("x", remove.x + 6, remove.y + 6, 14, t[Role::muted], 2, false);
            HotRect& h = addHot(remove, kHotEditorRemoveReminder);
            // eventEditorClick erases the reminder at this place in ed.alarms, so the index must
            // follow the list's own order.
            h.index = int(i);
            h.tooltip = u"Remove";
        }
        const std::u16string add = u"Add a reminder";
        // The button goes through chipAt like the reminders, so it follows the last one and wraps
        // with them.
        outlinedButton(*this, chipAt(outlinedButtonWidth(*this, add, chipFont)), add, "plus", t[Role::dim],
                       t[Role::dim], chipFont, kHotEditorAddReminder);
        // cy is the top of the last row, however many there were: 32 px of chip and a 12 px gap
        // below it.
        y = cy + 44;
    }

    label(ed.canEditPeople ? u"People" : u"People (the organizer's list)");
    for (size_t i = 0; i < ed.people.size(); ++i) {
        const Attendee& p = ed.people[i];
        const Rect row{x, y, W, 40};
        canvas.fillRound(row, t.smallRadius, withAlpha(fieldFill, t.id == "grey" ? 0.5f : 1.0f));
        const bool named = !p.name.empty();
        // The extra 36 px keep long names clear of the remove button, which is there only when the
        // people can be edited.
        const float textWidth = W - 24 - (ed.canEditPeople ? 36 : 0);
        canvas.drawText(toWide(named ? p.name : p.email), {x + 12, y + 3, textWidth, 18},
                        bodyFont(13.5f, 600), t[Role::text], kAlignLeft, true, true, false);
        // The address joins the second line only when a name heads the row; otherwise it is
        // already the first line and would appear twice.
        const std::u16string detail =
            (named ? toWide(p.email) + u" \u00b7 " : u"") + toWide(attendanceLabel(p.partstat));
        canvas.drawText(detail, {x + 12, y + 21, textWidth, 16}, bodyFont(12, 400), t[Role::muted],
                        kAlignLeft, true, true, false);
        if (ed.canEditPeople) {
            const Rect remove{x + W - 35, y + 5, 30, 30};
            if (isHot(remove)) canvas.fillRound(remove, t.smallRadius, t[Role::hover]);
            canvas.drawIcon("x", remove.x + 8, remove.y + 8, 14, t[Role::muted], 2, false);
            HotRect& h = addHot(remove, kHotEditorRemovePerson);
            h.index = int(i);
            h.tooltip = u"Remove";
        }
        y += 44;
    }
    if (ed.canEditPeople) {
        field(ed.peopleText, {x, y, W, 38}, bodyFont(14, 400));
        y += 48;
        // The choice of sender appears once there is somebody to invite. Text still being typed
        // counts, as it becomes people only in saveEvent.
        if (!ed.people.empty() || !onlyBlanks(ed.peopleText.text)) {
            label(u"Send invitations from");
            const FontSpec chipFont = bodyFont(13, 600);
            cx = x;
            cy = y;
            for (const AccountEntry& entry : accounts) {
                const Account& a = entry.account;
                const std::u16string text = toWide(a.label) + u" \u2014 " + toWide(a.email);
                // Capped at the full width, so a long label and address are cut inside the chip
                // instead of running past the edge.
                const Rect box = chipAt(std::min(canvas.measureText(text, chipFont) + 40, W));
                const bool chosen = a.id == ed.sender;
                if (chosen) {
                    canvas.fillRound(box, t.smallRadius, t[Role::accentSoft]);
                    canvas.strokeRound(box, t.smallRadius, t[Role::accent], 1);
                } else {
                    if (isHot(box)) canvas.fillRound(box, t.smallRadius, t[Role::hover]);
                    canvas.strokeRound(box, t.smallRadius, t[Role::panelBorder], 1);
                }
                // The account's colour as a thin bar; the accent colour stands in when it cannot
                // be parsed.
                canvas.fillRound({box.x + 12, box.y + 9, 3, 14}, 1.5f,
                                 parseHexColor(a.color, t[Role::accent]));
                canvas.drawText(text, {box.x + 24, box.y, box.width - 32, 32}, chipFont, t[Role::text],
                                kAlignLeft, true, true, false);
                HotRect& h = addHot(box, kHotEditorSender);
                // Carries the account's id and not a place in the list, so the click can store it
                // in ed.sender as it is.
                h.id = a.id;
                h.tooltip =
                    a.kind == "server" ? u"Sent by the Kivo server with this mailbox" : u"Sent from this PC";
            }
            y = cy + 44;
        }
    }

    label(u"Notes");
    editorNotesBox(*this, {x, y, W, 110}, ed.notes, fieldFill);
    y += 122;

    label(u"Colour");
    for (int i = 0; i < int(std::size(kEventColors)); ++i) {
        // Swatches are 30 px wide with 8 px between them, hence the step of 38.
        const Rect swatch{x + 38 * float(i), y, 30, 30};
        // The first entry stands for no colour of the event's own, so it is drawn as an outline
        // with a word and not filled.
        if (i == 0) {
            canvas.strokeRound(swatch, 8, t[Role::panelBorder], 1);
            canvas.drawText(u"auto", swatch, bodyFont(10.5f, 500), t[Role::muted], kAlignCentre, true, false,
                            false);
        } else {
            canvas.fillRound(swatch, 8, parseHexColor(kEventColors[i], t[Role::accent]));
        }
        // The ring lies 3 px outside the swatch, which makes it 36 px wide. A colour that is not
        // among the choices gets no ring and is kept until a swatch is clicked.
        if (ed.color == kEventColors[i])
            canvas.strokeRound({swatch.x - 3, swatch.y - 3, 36, 36}, 11, t[Role::text], 2);
        HotRect& h = addHot(swatch, kHotEditorColor);
        h.index = i;
        if (i == 0) h.tooltip = u"The mailbox's colour";
    }
    y += 44;
    // Must come before the footer, which lies below the band and would otherwise be clipped away.
    canvas.popClip();

    // Both values contain the scroll offset, so it cancels out and the height does not depend on
    // the scrolling.
    ed.contentHeight = y - bodyTop;
    // The sheet's height follows its content: when that changes, the sheet moves, and the whole window is
    // drawn again at once (else a later partial redraw, the caret's, mixes the two places).
    if (std::fabs(ed.contentHeight - eventEditorHeight) > 1) {
        // Stored before the redraw is asked for, so the next drawing finds the same height and
        // stops. The tolerance of 1 px keeps rounding from causing endless redraws.
        eventEditorHeight = ed.contentHeight;
        invalidate();
    }
    // What is scrolled out of the band cannot be clicked.
    dropHotsOutside(*this, firstHot, band);
    bandThumb(*this, band, r.x + r.width - 9, ed.contentHeight, ed.scroll);

    // The footer.
    const float bottom = r.y + r.height;
    // The half pixel centres the 1 px line on a pixel row, so it is not smeared over two.
    canvas.line(r.x, bottom - 70 + 0.5f, r.x + r.width, bottom - 70 + 0.5f, t[Role::line], 1);
    // The width ends 10 px before Cancel, whose left edge is 230 px from the right of the content.
    if (!ed.error.empty())
        canvas.drawText(ed.error, {x, bottom - 55, W - 240, 40}, bodyFont(13, 400), t[Role::danger],
                        kAlignLeft, true, true, false);
    const Rect save{x + W - 120, bottom - 55, 120, 40};
    editorFooterButtons(*this, save, {save.x - 110, save.y, 100, 40}, kHotEditorSave, kHotEditorCancel,
                        u"Save (Ctrl+Enter)");
}

}  // namespace kivo
