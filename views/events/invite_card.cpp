// The invitation card of the readers: made once per shown message, drawn between the headers and the body,
// and answered. A reply to the user's own invitation is applied on its own the first time its card shows;
// everything else waits for a click. Answers only record what is owed on the stored event: the calendar
// synchronisation thread, woken after each, sends the mail.

#include "views/events/invite_card.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "app/app.h"
#include "app/hot_kinds.h"
#include "calendar/calendar_days.h"
#include "calendar/civil_time.h"
#include "calendar/event_lookup.h"
#include "calendar/received_invitations.h"
#include "calendar/recurrence.h"
#include "core/error.h"
#include "platform/ui_thread.h"
#include "store/store.h"
#include "ui/color_blend.h"
#include "ui/parse_color.h"
#include "ui/wide_text.h"
#include "views/calendar/cal_pieces.h"
#include "views/calendar/cal_texts.h"

namespace kivo {

namespace {

constexpr float kCardHeight = 140;
constexpr const char* kInvitationColor = "#22d3ee";

// The answer each button of the card gives (index 1, 2, 3); empty for "Add to calendar".
std::string answerOf(int index) {
    switch (index) {
        case 1:
            return "accepted";
        case 2:
            return "tentative";
        case 3:
            return "declined";
        default:
            return {};
    }
}

// The first day the card names, as a local instant.
int64_t localStart(const IcsEvent& e) {
    return e.allDay ? utcDateAsLocal(e.start) : e.start;
}

std::u16string joined(const std::vector<std::u16string>& parts) {
    std::u16string out;
    for (const std::u16string& p : parts) {
        if (p.empty()) continue;
        if (!out.empty()) out += u" \u00b7 ";
        out += p;
    }
    return out;
}

// One answer of the card's bottom row.
struct Answer {
    const char16_t* label;
    const char* icon;
    int index;
    bool selected, primary;
};

// The answers the card offers, left to right.
std::vector<Answer> answersOf(const InviteCard& card) {
    const std::optional<CalEvent>& stored = card.stored;
    if (card.method == "CANCEL") {
        if (stored && stored->status != "cancelled")
            return {{u"Remove from calendar", "trash", 4, false, false}};
        return {};
    }
    if (card.method == "REQUEST") {
        const std::string& mine = card.answer;
        return {{u"Yes", "check", 1, mine == "accepted", false},
                {u"Maybe", "", 2, mine == "tentative", false},
                {u"No", "x", 3, mine == "declined", false}};
    }
    if (card.method != "REPLY" && !stored) return {{u"Add to calendar", "plus", 0, false, true}};
    return {};
}

// Where the bottom row goes in a card at R (its top and width count). It starts under the text column,
// or under the date tile when the answers don't fit there; narrower still, the answers lose the "Going?"
// before them and wrap onto rows of their own, each making the card 38 px taller. "Show" follows the
// answers, on a row of its own when they leave no room for it; only a card too narrow for it even there
// has it in the top right corner as an icon. An invitation keeps its answers after one is given, and then
// shows "Show": its place is kept from the start, so that answering moves nothing.
struct RowPlan {
    float left = 0;           // where the row's lines begin
    bool lead = false;        // "Going?" before the answers
    std::vector<Rect> boxes;  // one per answer
    Rect show;                // where "Show" goes (empty when the card has no place for it)
    bool showInCorner = false;
    bool showAlone = false;     // "Show" is on a row of its own
    float end = 0, bottom = 0;  // after the last answer; the top of the answers' last line
    float height = kCardHeight;
};

RowPlan planRow(Surface& s, const InviteCard& card, const std::vector<Answer>& answers, Rect R) {
    RowPlan plan;
    const float tileX = R.x + 20, textX = tileX + 56 + 16, right = R.x + R.width - 20;
    const float top = R.y + kCardHeight - 42;
    const bool withShow = card.method == "REQUEST" || (card.stored && card.method != "CANCEL");
    const float showWidth = s.canvas.measureText(u"Show", answerButtonFont(s)) + 44;
    const float lead = card.method == "REQUEST" ? 56 : 0;
    std::vector<float> widths;
    float answersWidth = 0;
    for (const Answer& a : answers) {
        widths.push_back(inviteCardButtonWidth(s, a.label, *a.icon));
        answersWidth += widths.back() + 8;
    }
    plan.left = textX + lead + answersWidth - 8 <= right ? textX : tileX;
    plan.lead = lead > 0 && plan.left + lead + answersWidth - 8 <= right;
    float x = plan.left + (plan.lead ? lead : 0), y = top;
    for (float w : widths) {
        w = std::min(w, right - plan.left);
        if (x + w > right && x > plan.left) {
            x = plan.left;
            y += 38;
        }
        plan.boxes.push_back({x, y, w, 30});
        x += w + 8;
    }
    plan.end = x;
    plan.bottom = y;
    if (withShow) {
        plan.showInCorner = right - tileX < showWidth;
        plan.showAlone = !plan.showInCorner && !answers.empty() && x + showWidth > right;
        const float showTop = plan.showAlone ? y + 38 : y;
        plan.show = plan.showInCorner ? Rect{right - 30, R.y + 14, 30, 30}
                                      : Rect{right - showWidth, showTop, showWidth, 30};
        if (plan.showAlone) y = showTop;
    }
    plan.height = kCardHeight + (y - top);
    return plan;
}

}  // namespace

std::optional<InviteCard> readInviteCard(const std::string& ics, const std::string& sender) {
    IcsCalendar calendar = parseIcs(ics);
    if (calendar.events.empty()) return std::nullopt;
    InviteCard card;
    card.ics = ics;
    card.method = calendar.method.empty() ? "PUBLISH" : calendar.method;
    card.sender = sender;
    auto main = std::find_if(calendar.events.begin(), calendar.events.end(),
                             [](const IcsEvent& e) { return e.rid == 0; });
    card.event = std::move(main != calendar.events.end() ? *main : calendar.events.front());
    return card;
}

std::u16string inviteStatusText(const InviteCard& card) {
    const std::optional<CalEvent>& stored = card.stored;
    if (card.method == "CANCEL") {
        if (!stored) return u"This was never on your calendar.";
        if (stored->status == "cancelled") return u"Not on your calendar any more.";
        return {};
    }
    if (card.method == "REPLY") {
        if (card.event.attendees.empty()) return u"Someone: answered";
        const Attendee& a = card.event.attendees.front();
        return toWide(a.name.empty() ? a.email : a.name) + u": " + toWide(attendanceLabel(a.partstat));
    }
    if (!stored) return {};
    if (stored->status == "cancelled") return u"Cancelled by the organizer";
    if (card.method == "REQUEST" && !card.answer.empty() && card.answer != "needs-action") return {};
    return u"On your calendar";
}

std::shared_ptr<InviteCard> App::invite(ReaderState& reader) {
    if (!reader.message || reader.message->invitation.empty()) return nullptr;
    const Message& m = *reader.message;
    const std::shared_ptr<InviteCard>& kept = reader.invite;
    if (!kept || kept->uid != reader.uid || kept->accountId != reader.accountId ||
        kept->folder != reader.folder || kept->ics != m.invitation) {
        reader.invite.reset();
        const std::string sender = m.from.empty() ? std::string() : m.from.front().email;
        std::optional<InviteCard> card = readInviteCard(m.invitation, sender);
        if (!card) return nullptr;
        card->accountId = reader.accountId;
        card->folder = reader.folder;
        card->uid = reader.uid;
        reader.invite = std::make_shared<InviteCard>(std::move(*card));
    }
    InviteCard& card = *reader.invite;
    if (card.generation != calendarTick) {
        card.generation = calendarTick;
        try {
            card.stored = findEventOrSeries(db, card.event.uid, card.event.rid);
            card.answer.clear();
            if (card.stored) {
                // An update that moves the event and asks again shows no answer, whatever was said before.
                const CalEnv env = calEnv(false);
                card.answer = env.organizedByMe(*card.stored)
                                  ? card.stored->myStatus
                                  : standingAnswer(env, &*card.stored, card.event);
            }
        } catch (const std::exception&) {
            card.stored.reset();
            card.answer.clear();
        }
    }
    if (card.method == "REPLY" && card.stored && !card.replyApplied) {
        // Applied after the paint under way, once per card; only an attendee already on an event the user
        // organises, answering from their own address, changes anything.
        card.replyApplied = true;
        postToUi(hwnd, [this, ics = card.ics, sender = card.sender, sid = card.stored->sid] {
            try {
                const CalEnv env = calEnv(false);
                const std::optional<CalEvent> event = db.event(sid);
                if (!event || !env.organizedByMe(*event)) return;
                if (applyReply(env, ics, sender).applied) {
                    kickCalSync();
                    calendarChanged();
                }
            } catch (const std::exception&) {
                // The card shows the reply as it came; the calendar keeps what it had.
            }
        });
    }
    return reader.invite;
}

float App::drawInviteCard(Surface& s, Rect R, ReaderState& reader, bool measureOnly) {
    const std::shared_ptr<InviteCard> card = invite(reader);
    if (!card) return 0;
    const std::vector<Answer> answers = answersOf(*card);
    const RowPlan row = planRow(s, *card, answers, R);
    if (measureOnly) return row.height;
    R.height = row.height;
    const Theme& t = s.theme();
    Canvas& c = s.canvas;
    const bool cancel = card->method == "CANCEL";
    const Color ink = cancel ? t[Role::danger] : parseColor(kInvitationColor);
    const IcsEvent& e = card->event;

    c.fillRound(R, t.radius, t[Role::panel]);
    c.strokeRound(R, t.radius, t[Role::panelBorder], 1);
    c.fillRound({R.x, R.y + 1, 4, R.height - 2}, 2, ink);

    // The date tile.
    const Rect tile{R.x + 20, R.y + 18, 56, 60};
    c.fillRound(tile, 10, withAlpha(ink, 0.12f));
    c.strokeRound(tile, 10, withAlpha(ink, 0.5f), 1);
    const CivilTime day = localDateTime(localStart(e));
    FontSpec caps = s.bodyFont(10.5f, 700);
    caps.caps = true;
    c.drawText(monthName(day.month, false), {tile.x, tile.y + 8, tile.width, 14}, caps, ink, kAlignCentre,
               true, false, false);
    c.drawText(toWide(std::to_string(day.day)), {tile.x, tile.y + 22, tile.width, 32}, s.bodyFont(24, 700),
               t[Role::text], kAlignCentre, true, false, false);

    // The text column; its first two lines leave the corner to "Show" when it sits there.
    const float left = tile.x + tile.width + 16, right = R.x + R.width - 20, width = right - left;
    const float topWidth = width - (row.showInCorner ? 36 : 0);
    const char16_t* kind = cancel                      ? u"Cancelled event"
                           : card->method == "REPLY"   ? u"Reply to your invitation"
                           : card->method == "REQUEST" ? u"Invitation"
                                                       : u"Event";
    c.drawText(kind, {left, R.y + 14, topWidth, 14}, caps, ink, kAlignLeft, true, true, false);
    c.drawText(itemTitle(e.summary), {left, R.y + 30, topWidth, 22}, s.bodyFont(16, 700), t[Role::text],
               kAlignLeft, true, true, false);
    std::u16string when = dateRangeText(e.start, e.end, e.allDay);
    if (!e.rrule.empty()) when += u" \u00b7 " + toWide(describeRrule(e.rrule));
    c.drawText(when, {left, R.y + 53, width, 18}, s.bodyFont(13, 400), t[Role::dim], kAlignLeft, true, true,
               false);
    std::vector<std::u16string> details{toWide(e.location)};
    if (card->method != "REPLY" && !e.organizer.email.empty()) {
        details.push_back(u"From " + toWide(e.organizer.name.empty() ? e.organizer.email : e.organizer.name));
        if (!e.attendees.empty()) details.push_back(toWide(std::to_string(e.attendees.size())) + u" invited");
    }
    c.drawText(joined(details), {left, R.y + 72, width, 18}, s.bodyFont(12.5f, 400), t[Role::muted],
               kAlignLeft, true, true, false);

    // The bottom row: the answers, the status and "Show".
    if (row.lead)
        c.drawText(u"Going?", {row.left, R.y + kCardHeight - 42, 56, 30}, s.bodyFont(13, 600), t[Role::text],
                   kAlignLeft, true, false, false);
    for (size_t i = 0; i < answers.size(); ++i) {
        const Answer& a = answers[i];
        Pen pen{row.boxes[i].x, row.boxes[i].y, 0};
        inviteCardButton(s, pen, a.label, a.icon, a.index, a.selected, a.primary, ink, row.boxes[i].width);
    }
    const std::u16string status = inviteStatusText(*card);
    const FontSpec statusFont = s.bodyFont(12.5f, 400);
    // "Show" once the event is on the calendar; until then its place stays empty.
    if (!card->stored || cancel) {
        const float x = answers.empty() ? row.left : row.end - 2;  // 6 px after the last button
        c.drawText(status, {x, row.bottom, std::max(0.0f, right - x), 30}, statusFont, t[Role::muted],
                   kAlignLeft, true, true, false);
        return R.height;
    }
    const Rect& show = row.show;
    if (s.isHot(show)) c.fillRound(show, t.smallRadius, t[Role::hover]);
    c.strokeRound(show, t.smallRadius, t[Role::panelBorder], 1);
    c.drawIcon("calendar", show.x + (row.showInCorner ? 7 : 11), show.y + 7, 16, t[Role::dim], 2, false);
    if (!row.showInCorner)
        c.drawText(u"Show", {show.x + 33, show.y, show.width - 33, 30}, answerButtonFont(s), t[Role::dim],
                   kAlignLeft, true, false, false);
    s.addHot(show, kHotInviteShow).tooltip = u"Open it in the calendar";
    const float statusLeft = answers.empty() || row.showAlone ? row.left : row.end;
    const float statusRight = row.showInCorner ? right : show.x - 10;
    c.drawText(
        status,
        {statusLeft, row.showAlone ? show.y : row.bottom, std::max(0.0f, statusRight - statusLeft), 30},
        statusFont, t[Role::muted], kAlignRight, true, true, false);
    return R.height;
}

void App::answerInvite(ReaderState& reader, int answer) {
    const std::shared_ptr<InviteCard> card = invite(reader);
    if (!card) return;
    const AccountEntry* entry = findAccount(reader.accountId);
    if (!entry) {
        toast(u"That mailbox isn't set up here any more", true);
        return;
    }
    try {
        const CalEnv env = calEnv(false);
        if (answer == 4) {
            if (env.applyCancel(card->ics, card->sender) > 0)
                toast(u"Removed from your calendar", false);
            else
                toast(u"Only the organizer can cancel this event; your calendar is unchanged", true);
        } else {
            const std::string status = answerOf(answer);
            const std::optional<CalEvent> before = card->stored;
            const CalSaveResult saved =
                takeInvitation(env, entry->account, card->ics, status, std::string(), answer != 0);
            if (saved.event.sid.empty()) {
                // No event of the object could be stored (none names its UID).
                toast(u"This invitation has no event your calendar can take", true);
            } else if (before && before->sid == saved.event.sid && before->updated == saved.event.updated) {
                // Nothing was stored: the calendar's copy is the user's own event, or newer than this one.
                toast(u"This invitation can't change the event on your calendar", true);
            } else if (!saved.notice.empty()) {
                toast(toWide(saved.notice), true);
            } else {
                toast(status == "declined" ? u"Declined \u2014 the organizer will be told"
                      : status.empty()     ? u"Added to your calendar"
                                           : u"On your calendar \u2014 the organizer will be told",
                      false);
            }
        }
    } catch (const Error& e) {
        toast(toWide(e.what()), true);
    }
    kickCalSync();
    calendarChanged();
}

void App::showInvite(ReaderState& reader) {
    const std::shared_ptr<InviteCard> card = invite(reader);
    if (!card) return;
    const IcsEvent& e = card->event;
    const bool series = card->stored && card->stored->rid == 0 && !card->stored->rrule.empty();
    showCalendarAt(e.allDay && !series ? utcDateAsLocal(e.start) : e.start, 1);
}

}  // namespace kivo
