#include "calendar/received_invitations.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "calendar/event_lookup.h"
#include "calendar/ics_reader.h"
#include "calendar/item_cleanup.h"
#include "calendar/itip_mail.h"
#include "calendar/recurrence.h"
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

// Whether `start` is an occurrence of the series by its rule (dates it excludes count too).
bool isOccurrence(const CalEvent& series, int64_t start) {
    if (series.rrule.empty()) return false;
    for (int64_t w :
         expandRrule(series.start, series.end, series.allDay, series.rrule, {}, start, start + 1, series.tz))
        if (w == start) return true;
    return false;
}

}  // namespace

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
        if (!answer.empty())
            for (Attendee& a : in.attendees)
                if (env.isMyAddress(a.email)) a.partstat = answer;

        // Every item stored under the UID is its organizer's: the item itself (deleted or not), its series,
        // and the rest of the series.
        std::optional<CalEvent> stored = findEvent(*env.store, in.uid, in.rid, true);
        if (stored && !mayChange(*stored, in)) continue;
        if (in.rid > 0) {
            const std::optional<CalEvent> series = findEvent(*env.store, in.uid, 0, true);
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
        if (!answer.empty())
            item.myStatus = answer;
        else if (!stored)
            item.myStatus = "needs-action";
        if (in.organizer.email.empty()) item.myStatus.clear();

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
        std::optional<CalEvent> stored = findEvent(*env.store, in.uid, 0, false);
        if (!stored || in.attendees.empty()) continue;
        bool changed = false;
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
            outcome.applied = true;
            outcome.email = given.email;
            outcome.name = answer.name;
            outcome.partstat = answer.partstat;
            outcome.title = stored->title;
            outcome.sid = stored->sid;
        }
        if (changed) {
            stored->attendees = cleanAttendees(stored->attendees);
            env.store->saveEvent(*stored);
        }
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
