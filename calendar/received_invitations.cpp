#include "calendar/received_invitations.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "calendar/event_lookup.h"
#include "calendar/ics_reader.h"
#include "calendar/item_cleanup.h"
#include "calendar/itip_mail.h"
#include "calendar/overrides.h"
#include "core/error.h"
#include "core/text.h"
#include "store/store.h"

namespace kivo {

namespace {

bool isAnswer(const std::string& answer) {
    return answer == "accepted" || answer == "tentative" || answer == "declined";
}

std::string replyInstruction(const std::string& answer, const std::string& comment) {
    return "reply-" + answer + "|" + cutText(comment, kCommentLimit);
}

// Whether mail naming `organizer` may change a stored item: only an item someone else organizes, and only
// that organizer. The user's own items (organized by the user, or by nobody) are never changed by mail, so
// nobody else can take an event over, move it or have the user's answer sent to them.
bool organizerMayChange(const CalEnv& env, const CalEvent& stored, const std::string& organizer) {
    return !env.organizedByMe(stored) && !organizer.empty() && iequals(stored.organizer.email, organizer);
}

// Whether the event asks the user for an answer: one of the user's own entries wants a reply.
bool asksMe(const CalEnv& env, const IcsEvent& in) {
    for (const Attendee& a : in.attendees)
        if (a.rsvp && env.isMyAddress(a.email)) return true;
    return false;
}

// Where an answer to the occurrence `rid` of the user's event `series` goes: its override, made now as the
// series has the occurrence when there is none. None for a start that is no occurrence, or one taken out.
std::optional<CalEvent> occurrenceToAnswer(const CalEnv& env, const CalEvent& series, int64_t rid) {
    if (series.rrule.empty()) return series;  // an event that does not repeat has the one occurrence
    if (std::optional<CalEvent> over = findEvent(*env.store, series.uid, rid, false)) return over;
    if (!isOccurrence(series, rid) || std::binary_search(series.exdates.begin(), series.exdates.end(), rid))
        return std::nullopt;
    return overrideOf(env, series, rid);
}

}  // namespace

std::string standingAnswer(const CalEnv& env, const CalEvent* stored, const IcsEvent& in) {
    if (in.organizer.email.empty()) return {};
    if (!stored) return "needs-action";
    const std::string kept = stored->myStatus.empty() ? "needs-action" : stored->myStatus;
    // Only the event's own organizer can ask again.
    if (!asksMe(env, in) || !iequals(stored->organizer.email, in.organizer.email)) return kept;
    bool moved = false;
    if (stored->rid == in.rid)
        moved = in.seq > stored->seq && (in.start != stored->start || in.end != stored->end ||
                                         in.allDay != stored->allDay || in.rrule != stored->rrule);
    else  // `stored` is the series, and `in` one of its occurrences
        moved = in.start != in.rid || in.end - in.start != stored->end - stored->start ||
                in.allDay != stored->allDay;
    return moved ? "needs-action" : kept;
}

CalSaveResult takeInvitation(const CalEnv& env, const Account& mailbox, const std::string& ics,
                             const std::string& answer, const std::string& comment, bool reply) {
    IcsCalendar calendar = parseIcs(ics);
    if (calendar.events.empty()) throw Error("There is no event in this invitation");

    std::optional<std::string> answering, firstStored;
    std::set<std::string> madeHere;  // items this invitation added: its later events may complete them
    auto mayChange = [&](const CalEvent& e, const IcsEvent& in) {
        return madeHere.count(e.sid) || organizerMayChange(env, e, in.organizer.email);
    };
    for (IcsEvent& in : calendar.events) {
        if (in.uid.empty()) continue;

        // Every item stored under the UID is its organizer's: the item itself (deleted or not), its series,
        // and the rest of the series.
        std::optional<CalEvent> stored = findEvent(*env.store, in.uid, in.rid, true);
        if (stored && !mayChange(*stored, in)) continue;
        std::optional<CalEvent> series;
        if (in.rid > 0) {
            series = findEvent(*env.store, in.uid, 0, true);
            if (series && !mayChange(*series, in)) continue;
        }
        const std::vector<CalEvent> others = env.store->eventsByUid(in.uid);
        if (std::any_of(others.begin(), others.end(), [&](const CalEvent& e) { return !mayChange(e, in); }))
            continue;
        if (stored && !stored->deleted && stored->seq > in.seq) continue;  // older than what is stored
        CalEvent item = stored ? *stored : CalEvent{};
        if (!stored) {
            item.uid = in.uid;
            item.rid = in.rid;
        }
        // The user's answer, and what the user's own entries say, are one: a new answer, else the one given
        // before, unless the organizer moved the event and asks again.
        const CalEvent* before = stored ? &*stored : series ? &*series : nullptr;
        item.myStatus =
            !answer.empty() && !in.organizer.email.empty() ? answer : standingAnswer(env, before, in);

        item.seq = in.seq;
        item.title = cleanLine(in.summary);
        item.location = cleanLine(in.location);
        item.notes = cutText(in.description, kNotesLimit);
        item.allDay = in.allDay;
        item.start = in.start;
        item.end = in.end;
        item.tz = in.tz;
        item.rrule = in.rrule;
        item.exdates = cleanExdates(std::move(in.exdates));
        item.organizer = in.organizer;
        item.attendees = cleanAttendees(in.attendees);
        if (!item.myStatus.empty())
            for (Attendee& a : item.attendees)
                if (env.isMyAddress(a.email)) a.partstat = item.myStatus;
        item.status = in.status == "cancelled" ? "cancelled" : "confirmed";
        if (!stored) item.alarms = defaultAlarms(*env.store);
        env.assignAccount(item, mailbox);
        item.deleted = false;
        item.itip.clear();
        env.store->saveEvent(item);
        if (!stored) madeHere.insert(item.sid);

        if (!firstStored) firstStored = item.sid;
        if (in.rid == 0) answering = item.sid;
    }

    if (!firstStored) {
        const IcsEvent& first = calendar.events.front();
        CalSaveResult result;
        result.event = findEventOrSeries(*env.store, first.uid, first.rid).value_or(CalEvent{});
        return result;
    }
    const std::string sid = answering.value_or(*firstStored);
    std::string notice;
    if (reply && isAnswer(answer) && calendar.method == "REQUEST") {
        CalEvent item = *env.store->event(sid);
        item.itip = replyInstruction(answer, comment);
        env.store->saveEvent(item);
        notice = sendItipMail(env, sid);
    }
    CalSaveResult result;
    result.event = env.store->event(sid).value_or(CalEvent{});
    result.notice = notice;
    return result;
}

CalSaveResult answerInvitation(const CalEnv& env, const std::string& sid, const std::string& answer,
                               const std::string& comment) {
    if (!isAnswer(answer)) throw Error("Bad response");
    std::optional<CalEvent> stored = env.store->event(sid);
    if (!stored || stored->deleted || stored->organizer.email.empty())
        throw Error("That event is gone (deleted on another device?)");
    CalEvent item = *stored;
    for (Attendee& a : item.attendees)
        if (env.isMyAddress(a.email)) a.partstat = answer;
    item.myStatus = answer;
    item.itip = item.acct != 0 ? replyInstruction(answer, comment) : "";
    env.store->saveEvent(item);
    CalSaveResult result;
    result.notice = item.itip.empty() ? "" : sendItipMail(env, sid);
    result.event = env.store->event(sid).value_or(CalEvent{});
    return result;
}

ReplyOutcome applyReply(const CalEnv& env, const std::string& ics, const std::string& sender) {
    ReplyOutcome outcome;
    const std::string from = lower(trim(sender));
    if (from.empty()) return outcome;
    for (const IcsEvent& in : parseIcs(ics).events) {
        // Replies answer the user's own invitations; an answer for one occurrence is kept with that
        // occurrence, never with the whole series.
        const std::optional<CalEvent> series = findEvent(*env.store, in.uid, 0, false);
        if (!series || !env.organizedByMe(*series) || in.attendees.empty()) continue;
        std::optional<CalEvent> stored = in.rid > 0 ? occurrenceToAnswer(env, *series, in.rid) : series;
        if (!stored) continue;
        bool changed = false, applied = false;
        for (const Attendee& given : in.attendees) {
            if (lower(given.email) != from) continue;
            const std::vector<Attendee> cleaned = cleanAttendees({given});
            if (cleaned.empty()) continue;
            const Attendee& answer = cleaned.front();
            // Only people already invited can answer; anyone else is ignored.
            bool known = false;
            for (Attendee& a : stored->attendees) {
                if (a.email != from) continue;
                known = true;
                if (a.partstat != answer.partstat) {
                    a.partstat = answer.partstat;
                    changed = true;
                }
            }
            if (!known) continue;
            applied = outcome.applied = true;
            outcome.email = given.email;
            outcome.name = answer.name;
            outcome.partstat = answer.partstat;
            outcome.title = stored->title;
        }
        if (changed) {
            stored->attendees = cleanAttendees(stored->attendees);
            env.store->saveEvent(*stored);
        }
        // An occurrence whose answer is the series' own has no override to name.
        if (applied) outcome.sid = stored->sid.empty() ? series->sid : stored->sid;
    }
    return outcome;
}

int CalEnv::applyCancel(const std::string& ics, const std::string& sender) const {
    const std::string from = lower(trim(sender));
    int matched = 0;
    if (from.empty()) return matched;
    for (const IcsEvent& in : parseIcs(ics).events) {
        // Only the organizer cancels, from their own address, and nothing cancels the user's own events.
        if (in.organizer.email != from) continue;
        auto mayCancel = [&](const CalEvent& e) { return organizerMayChange(*this, e, from); };
        auto cancel = [this](CalEvent item) {
            if (item.status == "cancelled") return;
            item.status = "cancelled";
            store->saveEvent(item);
        };
        std::optional<CalEvent> series = findEvent(*store, in.uid, 0, false);
        if (in.rid > 0) {
            // One occurrence: left out of its series and, when it was changed (moved), its override too. A
            // start that is no occurrence changes nothing.
            bool hit = false;
            if (series && mayCancel(*series) && isOccurrence(*series, in.rid)) {
                hit = true;
                std::vector<int64_t> exdates = withExdate(series->exdates, in.rid);
                if (exdates != series->exdates) {
                    series->exdates = std::move(exdates);
                    store->saveEvent(*series);
                }
            }
            std::optional<CalEvent> moved = findEvent(*store, in.uid, in.rid, false);
            if (moved && mayCancel(*moved)) {
                hit = true;
                cancel(*moved);
            }
            matched += hit ? 1 : 0;
            continue;
        }
        if (!series || !mayCancel(*series)) continue;
        for (CalEvent& item : store->eventsByUid(in.uid))
            if (mayCancel(item)) cancel(std::move(item));
        ++matched;
    }
    return matched;
}

}  // namespace kivo
