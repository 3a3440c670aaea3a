/*
 * Turns an edit or a deletion into stored items plus the mail instruction that the change calls
 * for. Each path loads the stored item, settles its fields, writes the instruction into itip,
 * saves, and only then calls sendItipMail, which is given just the sid. An edited occurrence
 * becomes an override item sharing the series' uid, while a deleted one becomes an exdate on the
 * series. Checks that can throw come before the first write, so a refused edit leaves the store as
 * it was.
 */
#include "calendar/cal_save.h"

#include <algorithm>
#include <optional>

#include "calendar/item_cleanup.h"
#include "calendar/itip_mail.h"
#include "calendar/mail_instruction.h"
#include "calendar/overrides.h"
#include "core/error.h"
#include "core/text.h"
#include "store/event_columns.h"
#include "store/store.h"

namespace kivo {

namespace {

constexpr const char* kGone = "That event is gone (deleted on another device?)";
constexpr int64_t kDay = 86400;

CalEvent storedItem(const CalEnv& env, const std::string& sid) {
    std::optional<CalEvent> stored = env.store->event(sid);
    if (!stored || stored->deleted) throw Error(kGone);
    return *stored;
}

// Division truncates towards zero, so times before 1970 need one more day taken off: -1 gives 0 -
// 86400 = -86400, while -86400 has no remainder and stays.
int64_t floorDay(int64_t t) {
    return t / kDay * kDay - (t % kDay < 0 ? kDay : 0);
}

// Dates without times: from midnight UTC of the first day, at least one whole day.
void allDayRule(CalEvent& e) {
    e.start = floorDay(e.start);
    // The end is exclusive and rounds down as well: 36000 to 90000 becomes 0 to 86400, a single
    // day.
    e.end = std::max(floorDay(e.end), e.start + kDay);
}

void checkLength(const CalEvent& e) {
    if (e.end - e.start > kLongestEvent) throw Error("Events can be at most a year long");
}

std::string cleanColor(const std::string& color) {
    return color.size() == 7 && color[0] == '#' ? color : std::string();
}

// The notice argument is evaluated before this body runs, so the item is read after sendItipMail
// has finished with it.
CalSaveResult readBack(const CalEnv& env, const std::string& sid, std::string notice) {
    CalSaveResult result;
    result.event = env.store->event(sid).value_or(CalEvent{});
    result.notice = std::move(notice);
    return result;
}

// The instruction an organizer's change leaves on an item: the new one, merged with what is still unsent.
void instruct(CalEvent& item, const std::string& fresh) {
    // The merge looks at item.attendees, so the new list has to be in place before this is called.
    item.itip = combineInstructions(item.itip, fresh, item.attendees);
}

// Deletes the other items of the series' uid (its overrides), or only the one of `rid` when it is not 0;
// a deleted override owes no mail of its own.
void deleteOverrides(const CalEnv& env, const CalEvent& series, int64_t rid) {
    for (CalEvent over : env.store->eventsByUid(series.uid)) {
        if (over.sid == series.sid || (rid != 0 && over.rid != rid)) continue;
        over.deleted = true;
        over.itip.clear();
        env.store->saveEvent(over);
    }
}

}  // namespace

CalSaveResult saveCalEvent(const CalEnv& env, const CalEvent& edited, bool notify) {
    std::optional<CalEvent> stored;
    if (!edited.sid.empty()) stored = storedItem(env, edited.sid);
    // Starting from the stored copy keeps what the editor doesn't set, such as uid, rid, status
    // and an unsent instruction.
    CalEvent item = stored ? *stored : CalEvent{};
    // A stored task stays a task even when the edit doesn't say so.
    const bool task = edited.kind == "task" || (stored && stored->kind == "task");
    if (!task && edited.start < 1) throw Error("Pick a start time");

    item.title = cleanLine(edited.title);
    if (task && item.title.empty()) throw Error("Give the task a name");
    item.location = cleanLine(edited.location);
    item.notes = cutText(replaceAll(edited.notes, "\r\n", "\n"), kNotesLimit);

    item.start = edited.start;
    item.end = edited.end == 0 ? edited.start : edited.end;
    item.allDay = edited.allDay;
    item.mail = edited.mail;
    std::vector<Attendee> attendees;
    if (task) {
        item.kind = "task";
        item.done = edited.done;
        item.rrule.clear();
        // A task without a date holds 0 in both times; a dated one spans its whole day, or has its
        // end equal to its start.
        if (item.start < 1) {
            item.allDay = false;
            item.start = item.end = 0;
        } else if (item.allDay) {
            item.end = item.start + kDay;
            allDayRule(item);
        } else {
            item.end = item.start;
        }
    } else {
        item.kind.clear();
        if (item.allDay)
            allDayRule(item);
        else if (item.end < item.start)
            item.end = item.start;
        item.rrule = edited.rrule;
        attendees = cleanAttendees(edited.attendees);
    }
    checkLength(item);

    // An edit that names no zone leaves a stored item's zone alone; only a new item takes this
    // PC's.
    if (item.allDay)
        item.tz.clear();
    else if (!edited.tz.empty())
        item.tz = edited.tz;
    else if (!stored)
        item.tz = env.zone;
    item.exdates = cleanExdates(edited.exdates);
    item.alarms = cleanAlarms(edited.alarms);
    item.color = cleanColor(edited.color);

    item.acct = edited.acct;
    item.pc = edited.pc;
    const Account* mailbox = env.findAccount(item.acct, item.pc);
    // Attendees need a mailbox to be invited from, so the first one stands in when the pair names
    // none here. Without attendees the item may stay unassigned.
    if (!mailbox && !attendees.empty() && !env.accounts.empty()) {
        mailbox = &env.accounts.front();
        env.assignAccount(item, *mailbox);
    }

    // Someone else's event keeps that organizer, their list and their sequence; no mail is due from here.
    const bool mine = env.organizedByMe(item);
    bool wantMail = false;
    if (mine) {
        if (attendees.empty()) {
            item.organizer = Attendee{};
        } else if (mailbox) {
            item.organizer = Attendee{};
            item.organizer.email = lower(mailbox->email);
            item.organizer.name = mailbox->name;
        }
        // The organizer is not also an attendee, or the user would be among the recipients of
        // their own invitation.
        if (!item.organizer.email.empty())
            std::erase_if(attendees, [&](const Attendee& a) { return a.email == item.organizer.email; });
        wantMail = notify && item.acct > 0;
    }

    std::vector<Attendee> removed;
    if (!stored) {
        item.seq = 0;
        item.rid = 0;
        item.sid.clear();
        item.uid.clear();
        item.myStatus.clear();
        item.status = "confirmed";
    } else if (mine) {
        // A new time or recurrence voids the answers already given, so everyone goes back to
        // needs-action. A new title, place or all-day flag only raises the sequence, and a change
        // of notes, alarms or colour does neither.
        if (item.start != stored->start || item.end != stored->end || item.rrule != stored->rrule) {
            item.seq = stored->seq + 1;
            for (Attendee& a : attendees) a.partstat = "needs-action";
        } else if (item.allDay != stored->allDay || item.title != stored->title ||
                   item.location != stored->location) {
            item.seq = stored->seq + 1;
        }
        // Whoever is on the stored list but not on the new one is owed a cancellation. This has to
        // be collected before item.attendees is overwritten below.
        for (const Attendee& old : stored->attendees) {
            auto same = [&](const Attendee& a) { return a.email == old.email; };
            if (std::none_of(attendees.begin(), attendees.end(), same)) removed.push_back(old);
        }
    }
    if (mine) item.attendees = attendees;

    if (wantMail) {
        // Dropping one of two attendees gives "request+cancel-removed|" and the dropped one as
        // JSON; dropping the last gives "cancel-removed|" alone. With nobody invited or removed,
        // an earlier unsent instruction stays untouched.
        std::string fresh = item.attendees.empty() ? "" : "request";
        if (stored && !removed.empty())
            fresh =
                (fresh.empty() ? "cancel-removed|" : "request+cancel-removed|") + attendeesToJson(removed);
        if (!fresh.empty()) instruct(item, fresh);
    }

    // A new item arrives here with an empty sid, and the lines below rely on saveEvent having
    // filled it in.
    env.store->saveEvent(item);
    // Needs both the old and the new series, and runs only for a stored item that is not itself an
    // override.
    if (stored && mine && item.rid == 0) followSeries(env, *stored, item);
    return readBack(env, item.sid, sendItipMail(env, item.sid));
}

CalSaveResult saveOccurrence(const CalEnv& env, const std::string& sid, int64_t rid, const CalEvent& edited,
                             bool notify) {
    CalEvent series = storedItem(env, sid);
    if (series.rid > 0) {
        // The occurrence is an override already: an ordinary edit of it, which mails nothing by itself.
        CalEvent change = edited;
        change.sid = sid;
        change.attendees = series.attendees;
        change.rrule.clear();
        change.acct = series.acct;
        change.pc = series.pc;
        return saveCalEvent(env, change, false);
    }
    // Without an occurrence start or a recurrence there is nothing to override, so the edit
    // applies to the whole item.
    if (rid < 1 || series.rrule.empty()) {
        CalEvent change = edited;
        change.sid = sid;
        return saveCalEvent(env, change, notify);
    }

    CalEvent over = overrideOf(env, series, rid);
    over.title = cleanLine(edited.title);
    over.location = cleanLine(edited.location);
    over.notes = cutText(edited.notes, kNotesLimit);
    // Missing times come from the series: for one running 3600 to 7200 and rid 608400, the
    // override runs 608400 to 612000.
    over.start = edited.start != 0 ? edited.start : rid;
    over.end = edited.end != 0 ? edited.end : over.start + (series.end - series.start);
    over.end = std::max(over.end, over.start);
    over.allDay = edited.allDay;
    if (over.allDay) {
        allDayRule(over);
        over.tz.clear();
    } else {
        over.tz = series.tz;
    }
    checkLength(over);
    over.alarms = cleanAlarms(edited.alarms);
    over.color = edited.color.empty() ? series.color : cleanColor(edited.color);
    env.store->saveEvent(over);

    std::string notice;
    // The sequence and instruction go on the series, not the override, and the override is saved
    // first so that the mail can include it.
    if (notify && env.organizedByMe(series) && !series.attendees.empty() && series.acct != 0) {
        // The update carries the series together with all its overrides.
        ++series.seq;
        instruct(series, "request");
        env.store->saveEvent(series);
        notice = sendItipMail(env, series.sid);
    }
    return readBack(env, over.sid, notice);
}

std::string deleteCalEvent(const CalEnv& env, const std::string& sid, int64_t rid, bool notify) {
    std::optional<CalEvent> stored = env.store->event(sid);
    if (!stored || stored->deleted) return {};
    CalEvent item = *stored;
    const bool mine = env.organizedByMe(item);

    if (rid < 1 || item.rrule.empty()) {
        std::string instruction;
        if (notify && item.acct != 0) {
            // The organizer cancels for everyone; a guest declines only after having accepted or
            // tentatively accepted, since otherwise there is no answer to take back.
            if (mine && !item.attendees.empty())
                instruction = "cancel";
            else if (!mine && (item.myStatus == "accepted" || item.myStatus == "tentative"))
                instruction = "reply-declined";
        }
        if (instruction == "cancel") item.status = "cancelled";
        // Assigned rather than merged: an unsent request for an item being deleted is dropped,
        // also when no mail is wanted.
        item.itip = instruction;
        item.deleted = true;
        env.store->saveEvent(item);
        // Deleting a single override leaves the series and its other overrides alone.
        if (item.rid == 0) deleteOverrides(env, item, 0);
        return instruction.empty() ? std::string() : sendItipMail(env, sid);
    }

    // The exdate stops the rule from producing this occurrence again, and the override stored for
    // the same rid is deleted below, as it is an item of its own.
    item.exdates = withExdate(std::move(item.exdates), rid);
    const bool tell = mine && !item.attendees.empty();
    if (tell) ++item.seq;
    deleteOverrides(env, item, rid);
    if (notify && tell && item.acct != 0) instruct(item, "cancel-one|" + std::to_string(rid));
    env.store->saveEvent(item);
    return sendItipMail(env, sid);
}

}  // namespace kivo
