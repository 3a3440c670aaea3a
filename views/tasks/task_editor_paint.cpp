// The task editor's sheet: the heading, the title, the due row with its hint, the reminder button, the
// notes, the card of the linked email, the error line and the buttons. The sheet asks the host for the
// height its content needs.

#include <algorithm>
#include <cmath>
#include <optional>

#include "app/app.h"
#include "calendar/reminder_text.h"
#include "core/text.h"
#include "ui/color_blend.h"
#include "ui/sheet_frame.h"
#include "ui/wide_text.h"
#include "views/calendar/cal_pieces.h"
#include "views/notes/mail_ref.h"

namespace kivo {

namespace {

// Lays out and draws the whole sheet from taskEd on each call, and registers the regions that can
// be clicked. The body is placed by offsets from the sheet's top, shifted by the scroll and
// clipped to a band; the footer is placed from the sheet's bottom and doesn't scroll. The body's
// regions are trimmed to the band before the footer adds its own, which lie outside it. Last, the
// height the content needs is compared with taskEditorHeight, and a change asks for another paint.
bool typed(const EditField& field) {
    return !trim(toUtf8(field.text)).empty();
}

// What the linked email's card says: its subject (or "(no subject)") and " — " its sender.
std::u16string mailCardText(const std::string& mail) {
    // A reference that can't be parsed is treated like one without a subject, so the card still
    // has text. Subject "Lunch" from "shop" gives "Lunch — shop"; with no sender the dash is left
    // out too.
    const std::optional<MailRef> ref = parseMailRef(mail);
    std::u16string text = ref && !ref->subject.empty() ? toWide(ref->subject) : u"(no subject)";
    if (ref && !ref->from.empty()) text += u" \u2014 " + toWide(ref->from);
    return text;
}

}  // namespace

void App::drawTaskEditor(Rect r) {
    TaskEditor& ed = taskEd;
    const Theme& t = theme();
    const float L = r.x + 28, W = r.width - 56;
    const std::u16string heading = !ed.isNew ? u"Edit task" : ed.reminderMode ? u"New reminder" : u"New task";
    drawSheetFrame(*this, r, {.title = heading, .titleWidth = W - 40, .closeKind = kHotTaskCancel});

    // The body, from the title to the email card, scrolls in its band when the window is too low for it
    // (the sheet is then shorter than it asks to be); what it registers outside the band is taken away.
    const float errorRoom = ed.error.empty() ? 0 : 28;
    // The heading takes 62, and 132 is that plus the footer's 70, whose line is drawn at end - 70.
    // An error takes another 28 from the band's bottom, so its text has a place of its own.
    const Rect band{r.x, r.y + 62, r.width, r.height - 132 - errorRoom};
    // The notes box ends at 284 + 96 = 380 and the email card at 392 + 40 = 432; both figures add
    // 12. Moving a body row means changing these too, or the scroll range and the sheet's height
    // no longer fit.
    const float bodyEnd = ed.task.mail.empty() ? 392 : 444;  // below the top of the sheet
    const float content = bodyEnd + 22 - 62;
    // Held on every paint, since the window, the error line or the email card may have changed the
    // limit. The inner max keeps the upper bound from falling below 0, which std::clamp doesn't
    // allow.
    ed.scroll = std::clamp(ed.scroll, 0.0f, std::max(0.0f, content - band.height));
    const size_t firstHot = hots.size();
    canvas.pushClip(band);
    const float y = r.y - ed.scroll;

    const FontSpec labelFont = headFont(10, 700, true);
    auto label = [&](std::u16string_view text, float top) {
        canvas.drawText(text, {L, top, W, 16}, labelFont, t[Role::muted], kAlignLeft, true, true, false);
    };
    const Color fieldFill = mix(t[Role::background], t[Role::panel]);
    auto field = [&](EditField& f, Rect box, const FontSpec& font, float padding) {
        editField(f, box, t.smallRadius, fieldFill, t[Role::panelBorder], t[Role::accent], t[Role::text],
                  withAlpha(t[Role::muted], 0.8f), font, padding, padding);
    };

    field(ed.title, {L, y + 66, W, 44}, bodyFont(18, 600), 14);

    // The due row: a date, an optional time, and the way off the calendar.
    const bool dated = typed(ed.date), timed = typed(ed.time);
    canvas.drawText(u"Due", {L, y + 124, 60, 38}, labelFont, t[Role::muted], kAlignLeft, true, true, false);
    field(ed.date, {L + 62, y + 124, 170, 38}, bodyFont(14, 400), 12);
    field(ed.time, {L + 240, y + 124, 120, 38}, bodyFont(14, 400), 12);
    if (dated || timed) {
        const FontSpec pillFont = bodyFont(12.5f, 600);
        const std::u16string text = u"No date";
        const Rect pill{L + 368, y + 128, canvas.measureText(text, pillFont) + 22, 30};
        if (isHot(pill)) canvas.fillRound(pill, t.smallRadius, t[Role::hover]);
        canvas.strokeRound(pill, t.smallRadius, t[Role::panelBorder], 1);
        canvas.drawText(text, pill, pillFont, t[Role::dim], kAlignCentre, true, true, false);
        addHot(pill, kHotTaskNoDate).tooltip = u"Take it off the calendar";
    }
    const std::u16string hint = !dated   ? u"No due date: it stays in your task list, off the calendar."
                                : !timed ? u"All day on the calendar. Leave the time empty for that."
                                         : u"On the calendar at that time.";
    canvas.drawText(hint + u"  \u2191 \u2193 change the date or time", {L + 62, y + 166, W - 62, 18},
                    bodyFont(11.5f, 400), t[Role::muted], kAlignLeft, true, true, false);

    // The one reminder.
    label(u"Reminder", y + 194);
    {
        // Without a date the chosen reminder is hidden, not cleared: ed.reminder keeps its value
        // and shows again once a date is typed. Negative means none; 0 means the due time, or 9:00
        // when no time is given.
        const int choice = dated ? ed.reminder : -1;
        const std::u16string text = choice < 0    ? u"No reminder"
                                    : choice == 0 ? (timed ? u"At the due time" : u"At 9:00 on the day")
                                                  : reminderText(choice);
        const FontSpec font = bodyFont(13, 600);
        const Rect box{L, y + 216, canvas.measureText(text, font) + 62, 34};
        if (choice < 0) {
            if (isHot(box)) canvas.fillRound(box, t.smallRadius, t[Role::hover]);
            canvas.strokeRound(box, t.smallRadius, t[Role::panelBorder], 1);
        } else {
            canvas.fillRound(box, t.smallRadius, t[Role::accentSoft]);
            canvas.strokeRound(box, t.smallRadius, withAlpha(t[Role::accent], 0.6f), 1);
        }
        canvas.drawIcon("bell", box.x + 11, box.y + 9.5f, 15, choice < 0 ? t[Role::muted] : t[Role::accent],
                        2, false);
        canvas.drawText(text, {box.x + 33, box.y, box.width - 58, box.height}, font,
                        dated ? t[Role::text] : t[Role::muted], kAlignLeft, true, true, false);
        canvas.drawIcon("chevron", box.x + box.width - 24, box.y + 10, 14, t[Role::muted], 2, false);
        // Without a date the button is registered with kind 0 instead of kHotTaskReminder, so it
        // keeps a tooltip that says what is needed first.
        HotRect& h = addHot(box, dated ? kHotTaskReminder : 0);
        h.tooltip = dated ? u"Choose when to be reminded" : u"Give it a due date first";
    }

    label(u"Notes", y + 262);
    editorNotesBox(*this, {L, y + 284, W, 96}, ed.notes, fieldFill);

    if (!ed.task.mail.empty()) {
        const Rect card{L, y + 392, W, 40};
        canvas.fillRound(card, 10, withAlpha(fieldFill, t.id == "grey" ? 0.5f : 1.0f));
        canvas.strokeRound(card, 10, t[Role::panelBorder], 1);
        canvas.drawIcon("mail", card.x + 12, card.y + 12, 16, t[Role::accent], 2, false);
        const Rect unlink{card.x + card.width - 38, card.y + 5, 30, 30};
        iconButton("x", unlink, kHotTaskUnlinkMail, t[Role::muted], u"Unlink the email", false, {});
        // The right edge for the card's text: 8 left of the unlink button, or 8 left of Open email
        // when that is drawn, so the text's box stops short of both.
        float textRight = unlink.x - 8;
        if (!ed.isNew) {
            const FontSpec font = bodyFont(12.5f, 600);
            const std::u16string text = u"Open email";
            const float width = canvas.measureText(text, font) + 22;
            const Rect open{unlink.x - 10 - width, card.y + 6, width, 28};
            if (isHot(open)) canvas.fillRound(open, t.smallRadius, t[Role::hover]);
            canvas.strokeRound(open, t.smallRadius, t[Role::panelBorder], 1);
            canvas.drawText(text, open, font, t[Role::accent], kAlignCentre, true, true, false);
            addHot(open, kHotTaskOpenMail);
            textRight = open.x - 8;
        }
        canvas.drawText(mailCardText(ed.task.mail), {card.x + 38, card.y, textRight - card.x - 38, 40},
                        bodyFont(13.5f, 400), t[Role::text], kAlignLeft, true, true, false);
    }

    canvas.popClip();
    // Clipping cuts only what is painted, so the regions of scrolled-off rows are removed
    // separately. This has to come before the footer registers its buttons, which would otherwise
    // count as outside the band.
    dropHotsOutside(*this, firstHot, band);
    bandThumb(*this, band, r.x + r.width - 9, content, ed.scroll);

    // The footer: the line, the error, Save and Cancel, and for a stored task Delete and Mark done.
    const float end = r.y + r.height;
    canvas.line(r.x, end - 70 + 0.5f, r.x + r.width, end - 70 + 0.5f, t[Role::line], 1);
    if (!ed.error.empty())
        canvas.drawText(ed.error, {L, end - 96, W, 22}, bodyFont(13, 400), t[Role::danger], kAlignLeft, true,
                        true, false);
    const Rect save{r.x + r.width - 138, end - 56, 110, 40};
    editorFooterButtons(*this, save, {save.x - 104, save.y, 94, 40}, kHotTaskSave, kHotTaskCancel,
                        u"Save (Enter)");
    if (!ed.isNew) {
        const FontSpec font = bodyFont(13.5f, 600);
        const std::u16string deleteText = u"Delete";
        const Rect del{L, end - 54, outlinedButtonWidth(*this, deleteText, font), 36};
        outlinedButton(*this, del, deleteText, "trash", t[Role::danger], t[Role::danger], font,
                       kHotTaskDelete);
        const std::u16string doneText = ed.task.done != 0 ? u"Not done" : u"Mark done";
        const Rect done{del.x + del.width + 8, end - 54, outlinedButtonWidth(*this, doneText, font), 36};
        outlinedButton(*this, done, doneText, "check", t[Role::accent], t[Role::text], font, kHotTaskDone,
                       2.4f);
    }

    // Heading 62, content (bodyEnd - 40) and footer 70 come to 92 + bodyEnd: 484 without an email,
    // 536 with one, and 28 more with an error. At that height the band is exactly as high as
    // content and nothing scrolls.
    const float needed = 92 + bodyEnd + errorRoom;
    // Once the new height is stored, the next paint finds no difference, so this doesn't
    // invalidate over and over.
    if (std::fabs(needed - taskEditorHeight) > 1) {
        taskEditorHeight = needed;
        invalidate();
    }
}

}  // namespace kivo
