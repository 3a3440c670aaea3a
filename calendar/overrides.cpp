/*
 * Builds the override of one occurrence from its series and keeps stored overrides in step when
 * the series changes. overrideOf only returns its result and leaves saving to the caller, while
 * followSeries writes to the store itself. Both use withAnswers to take the people from the series
 * and the answers from the override.
 */
#include "calendar/overrides.h"

#include <optional>

#include "calendar/event_lookup.h"
#include "calendar/recurrence.h"
#include "store/store.h"

namespace kivo {

bool isOccurrence(const CalEvent& series, int64_t start) {
    if (series.rrule.empty()) return false;
    // Expands the rule over the one second at `start`, with no excluded dates. The exact
    // comparison turns down an occurrence that merely overlaps that second.
    for (int64_t w :
         expandRrule(series.start, series.end, series.allDay, series.rrule, {}, start, start + 1, series.tz))
        if (w == start) return true;
    return false;
}

std::vector<Attendee> withAnswers(std::vector<Attendee> people, const std::vector<Attendee>& answered) {
    // The list and its order come from `people`; someone found only in `answered` is not added.
    for (Attendee& p : people)
        for (const Attendee& a : answered)
            if (a.email == p.email) p.partstat = a.partstat;
    return people;
}

CalEvent overrideOf(const CalEnv& env, const CalEvent& series, int64_t rid) {
    std::optional<CalEvent> stored = findEvent(*env.store, series.uid, rid, true);
    const bool live = stored && !stored->deleted;
    // A deleted override is reused as the base, so it keeps its stored identity, but its content
    // is filled from the series again below.
    CalEvent over = stored.value_or(CalEvent{});
    if (!live) {
        over.title = series.title;
        over.location = series.location;
        over.notes = series.notes;
        over.start = rid;
        // The occurrence keeps the series' length: for a series from 1000 to 4600, rid 87400 ends
        // at 91000.
        over.end = rid + (series.end - series.start);
        over.allDay = series.allDay;
        over.alarms = series.alarms;
        over.color = series.color;
        over.kind = series.kind;
    }
    over.uid = series.uid;
    over.rid = rid;
    over.tz = over.allDay ? "" : series.tz;
    over.organizer = series.organizer;
    over.myStatus = series.myStatus;
    // Answers held by a deleted override are not taken up again; the series' own answers stand.
    over.attendees = withAnswers(series.attendees, live ? over.attendees : std::vector<Attendee>{});
    if (!over.myStatus.empty())
        for (Attendee& a : over.attendees)
            if (env.isMyAddress(a.email)) a.partstat = over.myStatus;
    over.acct = series.acct;
    over.pc = series.pc;
    over.seq = series.seq;
    // Set whatever was stored, so a cancelled override comes back as confirmed.
    over.status = "confirmed";
    over.rrule.clear();
    over.exdates.clear();
    over.deleted = false;
    return over;
}

namespace {

// Compares by position, so the same people in another order count as a difference.
bool sameAttendees(const std::vector<Attendee>& a, const std::vector<Attendee>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].email != b[i].email || a[i].name != b[i].name || a[i].partstat != b[i].partstat ||
            a[i].role != b[i].role || a[i].rsvp != b[i].rsvp)
            return false;
    return true;
}

}  // namespace

void followSeries(const CalEnv& env, const CalEvent& before, const CalEvent& after) {
    if (before.rrule.empty()) return;
    const bool moved = after.start != before.start || after.end != before.end ||
                       after.rrule != before.rrule || after.allDay != before.allDay;
    for (CalEvent over : env.store->eventsByUid(before.uid)) {
        if (over.rid <= 0) continue;
        // Compared with `before`, since against `after` the series' own change would look like the
        // user's edit of the occurrence. Attendees are left out of the test, so an answer alone
        // does not make an override count as edited.
        const bool asItWas = over.title == before.title && over.location == before.location &&
                             over.notes == before.notes && over.allDay == before.allDay &&
                             over.start == over.rid && over.end - over.start == before.end - before.start;
        if (!asItWas) continue;  // the user changed this occurrence: it stays as they made it
        if (moved) {
            over.deleted = true;
            // A removed override must not keep mail it still owes.
            over.itip.clear();
        } else {
            std::vector<Attendee> people = withAnswers(after.attendees, over.attendees);
            // Nothing is saved when the override already matches the series.
            if (over.title == after.title && over.location == after.location && over.notes == after.notes &&
                over.organizer.email == after.organizer.email && over.seq == after.seq &&
                over.acct == after.acct && over.pc == after.pc && sameAttendees(over.attendees, people))
                continue;
            over.title = after.title;
            over.location = after.location;
            over.notes = after.notes;
            over.organizer = after.organizer;
            over.attendees = std::move(people);
            over.seq = after.seq;
            over.acct = after.acct;
            over.pc = after.pc;
        }
        env.store->saveEvent(over);
    }
}

}  // namespace kivo
