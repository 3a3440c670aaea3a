// The event card: one event as the user clicked it in the calendar (its time, place, reminders, people and
// their answers, notes, linked email and mailbox), with Edit and Delete, and for an invitation the
// "Going?" answers. Edit and Delete on one occurrence of a series ask first whether they mean just that
// one or every time.

#include <algorithm>
#include <exception>

#include "app/app.h"
#include "calendar/calendar_days.h"
#include "calendar/received_invitations.h"
#include "calendar/recurrence.h"
#include "calendar/reminder_text.h"
#include "core/text.h"
#include "store/store.h"
#include "ui/color_blend.h"
#include "ui/sheet_frame.h"
#include "ui/wide_text.h"
#include "views/calendar/cal_pieces.h"
#include "views/calendar/cal_texts.h"
#include "views/notes/mail_ref.h"

namespace kivo {

namespace {

// The order matches the Yes, Maybe and No buttons, whose hot rects carry the position plus one.
// eventCardClick turns 1, 2 and the rest back into the same words, so the three places must change
// together.
constexpr const char* kAnswers[] = {"accepted", "tentative", "declined"};

// The words are compared exactly, in lower case; an empty or any other answer gets the muted
// colour.
Color answerColor(const Theme& t, const std::string& partstat) {
    if (partstat == "accepted") return t[Role::success];
    if (partstat == "declined") return t[Role::danger];
    if (partstat == "tentative") return t[Role::warning];
    return t[Role::muted];
}

}  // namespace

// Reads the event from the store, so one that has gone or is marked deleted gives a toast and
// leaves the open sheet as it is. Otherwise the open sheet is closed before the card's fields are
// set, so nothing closeSheet resets can undo them.
void App::openEventCard(const std::string& sid, int64_t occurrence) {
    std::optional<CalEvent> e = db.event(sid);
    if (!e || e->deleted) {
        toast(u"That event is gone (deleted on another device?)", true);
        invalidate();
        return;
    }
    if (sheet != kSheetNone) closeSheet();
    cardEvent = std::move(e);
    cardSid = sid;
    cardOccurrence = occurrence;
    sheet = kSheetEventCard;
    invalidate();
}

bool App::isOwnAddress(const std::string& address) {
    const std::string wanted = lower(address);
    for (const Account& a : db.accounts())
        if (lower(a.email) == wanted) return true;
    return false;
}

// Lays the card out from top to bottom with `y` as the running edge, which optional blocks move
// only when they are present, and registers the clickable areas as it goes. The full height is
// known only at the footer, where it is kept in eventCardHeight.
void App::drawEventCard(Rect r) {
    const Theme& t = theme();
    if (!cardEvent) return;
    const CalEvent& e = *cardEvent;
    const CalEnv env = calEnv(false);
    // itemColor takes an Occurrence, so the event's colour and mailbox fields are put into an
    // otherwise default one.
    Occurrence shown;
    shown.color = e.color;
    shown.acct = e.acct;
    shown.pc = e.pc;
    if (calPcId == 0) calPcId = env.pcId;
    const Color color = itemColor(shown);
    const float x = r.x + 28, W = r.width - 56;
    float y = r.y + 24;

    // The title is drawn below, wrapped: the frame gives the panel in the item's colour and the close button.
    drawSheetFrame(*this, r, {.closeKind = kHotCardClose, .closeTip = u"Close (Esc)", .band = color});

    const std::u16string title = itemTitle(e.title);
    const FontSpec titleFont = bodyFont(21, 700);
    // `y` moves on by the height actually taken, 64 at most, and the clip cuts off what a longer
    // title has left.
    const float titleHeight = std::min(canvas.measureWrapped(title, titleFont, W - 50), 64.0f);
    canvas.pushClip({x, y, W - 50, 64});
    canvas.drawText(title, {x, y, W - 50, titleHeight + 2}, titleFont, t[Role::text], kAlignLeft, false,
                    false, true);
    canvas.popClip();
    y += titleHeight + 16;

    Pen pen{x, y, W};
    // An event with rid 0 is shown at the clicked occurrence with its stored length kept: stored
    // from 1000 to 6400 and clicked at 605800, it ends at 611200. With another rid, or no
    // occurrence, its own start holds.
    const int64_t start = e.rid == 0 && cardOccurrence > 0 ? cardOccurrence : e.start;
    const int64_t end = start + (e.end - e.start);
    eventCardLine(*this, pen, "clock", dateRangeText(start, end, e.allDay),
                  e.rrule.empty() ? u"" : toWide(describeRrule(e.rrule)), t[Role::text]);
    if (!e.location.empty()) eventCardLine(*this, pen, "pin", toWide(e.location), u"", t[Role::text]);
    if (!e.alarms.empty()) {
        std::u16string reminders;
        for (int32_t m : e.alarms) reminders += (reminders.empty() ? u"" : u", ") + reminderText(m);
        eventCardLine(*this, pen, "bell", reminders, u"", t[Role::text]);
    }
    y = pen.y;

    if (!e.organizer.email.empty() || !e.attendees.empty()) {
        canvas.drawIcon("users", x, y + 2, 18, t[Role::muted], 2, false);
        // Captures by reference and so moves `y` itself down by 42 a person. With a name, the
        // address joins the detail on the second line; without one, the address takes the first.
        auto person = [&](const Attendee& p, std::u16string detail, Color dot) {
            canvas.fillCircle(x + 38, y + 11, 4, dot);
            const bool named = !p.name.empty();
            canvas.drawText(toWide(named ? p.name : p.email), {x + 50, y, W - 52, 20}, bodyFont(14, 600),
                            t[Role::text], kAlignLeft, true, true, false);
            if (named) detail = toWide(p.email) + u" \u00b7 " + detail;
            canvas.drawText(detail, {x + 50, y + 19, W - 52, 18}, bodyFont(12, 400), t[Role::muted],
                            kAlignLeft, true, true, false);
            y += 42;
        };
        if (!e.organizer.email.empty())
            person(e.organizer, isOwnAddress(e.organizer.email) ? u"Organizer (you)" : u"Organizer",
                   t[Role::success]);
        for (size_t i = 0; i < e.attendees.size() && i < 8; ++i)
            person(e.attendees[i], toWide(attendanceLabel(e.attendees[i].partstat)),
                   answerColor(t, e.attendees[i].partstat));
        // Eight attendees are listed at most, so eleven end with "+3 more".
        if (e.attendees.size() > 8) {
            canvas.drawText(u"+" + toWide(std::to_string(e.attendees.size() - 8)) + u" more",
                            {x + 50, y, W - 52, 20}, bodyFont(13, 400), t[Role::muted], kAlignLeft, true,
                            true, false);
            y += 22;
        }
        y += 6;
    }

    if (!e.notes.empty()) {
        std::u16string notes = toWide(e.notes);
        // Carriage returns go before measuring, so the measured and the drawn text are the same
        // and CRLF line ends leave just the newline.
        notes.erase(std::remove(notes.begin(), notes.end(), u'\r'), notes.end());
        canvas.drawIcon("note", x, y + 2, 18, t[Role::muted], 2, false);
        const FontSpec font = bodyFont(13.5f, 400);
        const float h = std::min(canvas.measureWrapped(notes, font, W - 34), 160.0f);
        canvas.pushClip({x + 32, y, W - 34, 160});
        canvas.drawText(notes, {x + 32, y, W - 34, h + 2}, font, t[Role::dim], kAlignLeft, false, false,
                        true);
        canvas.popClip();
        y += h + 14;
    }

    if (!e.mail.empty()) {
        // A reference that does not parse becomes an empty one: the row then says "(no subject)",
        // and the button is still there, carrying the event's sid rather than the parsed
        // reference.
        const MailRef ref = parseMailRef(e.mail).value_or(MailRef{});
        canvas.drawIcon("mail", x, y + 5, 18, t[Role::muted], 2, false);
        const FontSpec font = bodyFont(12.5f, 600);
        const std::u16string open = u"Open email";
        // The button is as wide as its label needs and the subject gets the rest: with W 400 and a
        // label of 70, the button takes 92 and the subject 264, ending 12 short of it.
        const float bw = canvas.measureText(open, font) + 22;
        const Rect button{x + W - bw, y, bw, 28};
        canvas.drawText(ref.subject.empty() ? u"(no subject)" : toWide(ref.subject),
                        {x + 32, y, W - 44 - bw, 28}, bodyFont(14, 400), t[Role::text], kAlignLeft, true,
                        true, false);
        if (isHot(button)) canvas.fillRound(button, t.smallRadius, t[Role::hover]);
        canvas.strokeRound(button, t.smallRadius, t[Role::panelBorder], 1);
        canvas.drawText(open, button, font, t[Role::text], kAlignCentre, true, false, false);
        HotRect& h = addHot(button, kHotItemMail);
        h.key = cardSid;
        h.tooltip = toWide(ref.from);
        y += 36;
    }

    // Stays empty, and the row is left out, when no account matches and the event is neither
    // another PC's nor a server mailbox's, the latter told by pc 0 with a positive acct.
    std::u16string mailbox;
    if (const Account* a = env.accountOf(e))
        mailbox = toWide(a->label) + u" \u2014 " + toWide(a->email);
    else if (e.pc != 0 && e.pc != env.pcId)
        mailbox = u"A mailbox on another PC";
    else if (e.pc == 0 && e.acct > 0)
        mailbox = u"A server mailbox";
    if (!mailbox.empty()) {
        canvas.drawIcon("calendar", x, y + 2, 18, t[Role::muted], 2, false);
        canvas.drawText(mailbox, {x + 32, y, W - 34, 22}, bodyFont(13, 400), t[Role::muted], kAlignLeft, true,
                        true, false);
        y += 32;
    }

    // The footer: the answers of an invitation, Edit and Delete.
    const float footer = y + 8;
    canvas.line(r.x, footer - 10 + 0.5f, r.x + r.width, footer - 10 + 0.5f, t[Role::line], 1);
    // The answers need both an organizer and a status in myStatus; a status outside kAnswers still
    // shows the three buttons, none marked.
    if (!e.organizer.email.empty() && !e.myStatus.empty()) {
        canvas.drawText(u"Going?", {x, footer, 60, 36}, bodyFont(13.5f, 600), t[Role::dim], kAlignLeft, true,
                        true, false);
        const std::u16string labels[] = {u"Yes", u"Maybe", u"No"};
        const FontSpec font = bodyFont(13.5f, 600);
        float bx = x + 62;
        for (int i = 0; i < 3; ++i) {
            const Rect box{bx, footer, canvas.measureText(labels[i], font) + 28, 36};
            bx += box.width + 6;
            if (e.myStatus == kAnswers[i]) {
                canvas.fillRound(box, t.smallRadius, withAlpha(color, 0.18f));
                canvas.strokeRound(box, t.smallRadius, color, 1);
            } else {
                if (isHot(box)) canvas.fillRound(box, t.smallRadius, t[Role::hover]);
                canvas.strokeRound(box, t.smallRadius, t[Role::panelBorder], 1);
            }
            canvas.drawText(labels[i], box, font, t[Role::text], kAlignCentre, true, false, false);
            addHot(box, kHotEventAnswer).index = i + 1;
        }
    }
    Pen buttons{x + W, footer, 0};
    eventCardButton(*this, buttons, u"Edit", "edit", kHotEventEdit, true, t[Role::onAccent]);
    eventCardButton(*this, buttons, u"Delete", "trash", kHotEventDelete, false, t[Role::danger]);

    // The height is stored and another frame asked for only when it differs by more than a pixel,
    // so the redraws stop once the layout has settled.
    const float height = footer - r.y + 64;
    if (std::abs(height - eventCardHeight) > 1) {
        eventCardHeight = height;
        invalidate();
    }
}

// Returns true for the card's own kinds after asking for a repaint, and false, with nothing
// changed, for others.
bool App::eventCardClick(const HotRect& hot) {
    switch (hot.kind) {
        case kHotCardClose:
            closeSheet();
            break;
        case kHotEventAnswer:
            if (cardEvent)
                answerEvent(cardSid, hot.index == 1 ? "accepted" : hot.index == 2 ? "tentative" : "declined");
            break;
        case kHotEventEdit:
        case kHotEventDelete: {
            if (!cardEvent) break;
            // Copied because the menu's actions run later, after the sheet has been closed; they
            // hold these values rather than read the card's fields.
            const std::string sid = cardSid;
            const int64_t occurrence = cardOccurrence;
            const bool edit = hot.kind == kHotEventEdit;
            // Asks just when the event has a rule and an occurrence was clicked; otherwise it goes
            // straight on to the editor or the deletion.
            if (!cardEvent->rrule.empty() && occurrence > 0) {
                closeSheet();
                std::vector<MenuItem> items;
                MenuItem heading;
                heading.label = edit ? u"Edit" : u"Delete";
                heading.section = true;
                items.push_back(heading);
                MenuItem one, every;
                one.label = u"Just this one";
                one.icon = "calendar";
                every.label = u"Every time";
                every.icon = edit ? "repeat" : "trash";
                if (edit) {
                    // The flag is true for this occurrence alone. For deletion the same choice
                    // lies in the second argument: the occurrence for one, 0 for the event as a
                    // whole.
                    one.action = [this, sid, occurrence] { openEventEditor(sid, occurrence, true); };
                    every.action = [this, sid, occurrence] { openEventEditor(sid, occurrence, false); };
                } else {
                    one.action = [this, sid, occurrence] { deleteEvent(sid, occurrence); };
                    every.action = [this, sid] { deleteEvent(sid, 0); };
                }
                items.push_back(std::move(one));
                items.push_back(std::move(every));
                // The E and Enter keys press the Edit button where it was last drawn.
                const Rect at = hot.rect.width > 0 ? hot.rect : eventEditButtonRect();
                openMenu(at.x, at.y - 90, std::move(items));
            } else if (edit) {
                closeSheet();
                openEventEditor(sid, occurrence, false);
            } else {
                deleteEvent(sid, 0);
            }
            break;
        }
        default:
            return false;
    }
    invalidate();
    return true;
}

// The event that answerInvitation returns replaces the card's, so the next frame marks the new
// answer. If it throws, the assignment does not take place: the card keeps its old answer, the
// message is shown, and neither kickCalSync nor calendarChanged runs.
void App::answerEvent(const std::string& sid, const std::string& status) {
    try {
        cardEvent = answerInvitation(calEnv(false), sid, status, "").event;
    } catch (const std::exception& e) {
        toast(toWide(e.what()), true);
        invalidate();
        return;
    }
    kickCalSync();
    calendarChanged();
    toast(status == "declined" ? u"Declined \u2014 the organizer will be told"
                               : u"Answered \u2014 the organizer will be told",
          false);
    invalidate();
}

}  // namespace kivo
