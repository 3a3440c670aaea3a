/*
 * Expands stored events into dated occurrences for a time window and works out which reminders
 * fall due. A listing first indexes the overrides, then expands each series without the starts
 * they replace, then adds the overrides at their own times and sorts the result. Reminders are
 * built on such a listing over a wider window and filtered by their own due time.
 */
#include "calendar/occurrences.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "calendar/calendar_days.h"
#include "calendar/civil_time.h"
#include "calendar/recurrence.h"
#include "core/activity_log.h"
#include "store/store.h"

namespace kivo {

namespace {

// Says which series a full listing cut; the views list again and again, so the same cut is said once.
void reportCut(const CalEvent& e) {
    static std::mutex mutex;
    // Shared by all callers and guarded by the mutex. Only the latest text is kept, so two
    // different cuts that alternate are logged each time.
    static std::string last;
    const std::string text = "The calendar shows at most " + std::to_string(kMostOccurrences) +
                             " occurrences at once: \"" + e.title + "\" (" + e.sid +
                             ") and the events after it are cut";
    {
        std::lock_guard lock(mutex);
        if (text == last) return;
        last = text;
    }
    logEvent("warn", "this PC", text);
}

}  // namespace

bool Occurrence::overlaps(int64_t from, int64_t to) const {
    if (allDay) {
        // An all-day start and end are dates in UTC, so they are shifted to local time before
        // being compared with the window.
        const int64_t first = utcDateAsLocal(start), after = utcDateAsLocal(end);
        return first < to && from < std::max(after, first + 1);
    }
    // With start and end both 100, the occurrence overlaps [100, 200) but not [101, 200).
    return start < to && from < std::max(end, start + 1);
}

Occurrence makeOccurrence(const CalEvent& e, int64_t rid, int64_t start, int64_t end) {
    Occurrence o;
    o.sid = e.sid;
    o.uid = e.uid;
    o.rid = rid;
    o.start = start;
    o.end = end;
    o.title = e.title;
    o.location = e.location;
    o.color = e.color;
    o.myStatus = e.myStatus;
    o.status = e.status;
    o.allDay = e.allDay;
    // An override has no rule of its own, so its rid is what marks it as part of a series.
    o.isRecurring = !e.rrule.empty() || e.rid > 0;
    o.isInvite = !e.organizer.email.empty() && !e.myStatus.empty();
    o.hasAlarms = !e.alarms.empty();
    o.isTask = e.kind == "task";
    o.isDone = e.done > 0;
    o.attendeeCount = int32_t(e.attendees.size());
    o.acct = e.acct;
    o.pc = e.pc;
    return o;
}

std::vector<Occurrence> listOccurrences(Store& store, int64_t from, int64_t to) {
    return listOccurrences(store.events(false), from, to);
}

std::vector<Occurrence> listOccurrences(const std::vector<CalEvent>& events, int64_t from, int64_t to) {
    auto overlapsWindow = [from, to](const CalEvent& e) {
        return e.start < to && std::max(e.start + 1, e.end) > from;
    };
    // Overrides that are not cancelled, by uid and then rid; the one read later wins.
    std::map<std::string, std::map<int64_t, const CalEvent*>> overrides;
    // Declined overrides are indexed as well: they must still hide the series' own occurrence,
    // although they are not listed themselves. The map points into `events`, which has to stay
    // unchanged until the listing is done.
    for (const CalEvent& e : events)
        if (e.rid > 0 && e.status != "cancelled") overrides[e.uid][e.rid] = &e;

    std::vector<Occurrence> out;
    const CalEvent* cut = nullptr;  // the first event left out, or partly left out, by the cap
    auto add = [&out, &cut](const CalEvent& e, int64_t rid, int64_t start, int64_t end) {
        // The cut is noted only when one more occurrence is asked for, so a listing of exactly
        // kMostOccurrences is complete and logs nothing.
        if (out.size() >= kMostOccurrences) {
            cut = &e;
            return false;
        }
        out.push_back(makeOccurrence(e, rid, start, end));
        return true;
    };
    for (const CalEvent& e : events) {
        if (cut) break;
        if (e.rid > 0 || e.status == "cancelled" || e.myStatus == "declined") continue;
        // A repeating event is not tested here, because its first start may lie long before the
        // window while later occurrences fall inside it.
        if (e.rrule.empty() && !overlapsWindow(e)) continue;
        const auto own = overrides.find(e.uid);
        for (int64_t w : expandRrule(e.start, e.end, e.allDay, e.rrule, e.exdates, from, to, e.tz)) {
            // The override replaces this start even when it was moved out of the window: with 1000
            // moved to 5000, a window of [900, 2000) shows neither.
            if (own != overrides.end() && own->second.count(w)) continue;
            if (!add(e, w, w, w + (e.end - e.start))) break;
        }
    }
    if (!overrides.empty() && !cut) {
        // Whether each uid with overrides has a series stored, and whether any of it is live.
        std::map<std::string, std::pair<bool, bool>> series;
        for (const CalEvent& e : events) {
            if (e.rid != 0 || !overrides.count(e.uid)) continue;
            auto& [stored, live] = series[e.uid];
            stored = true;
            live = live || e.status != "cancelled";
        }
        for (const auto& [uid, byRid] : overrides) {
            auto s = series.find(uid);
            // Overrides go when their series is stored but cancelled. With no series stored they
            // are still listed, as for an invitation to a single occurrence.
            if (s != series.end() && s->second.first && !s->second.second) continue;
            for (const auto& [rid, e] : byRid) {
                if (!overlapsWindow(*e) || e->myStatus == "declined") continue;
                if (!add(*e, e->rid, e->start, e->end)) break;
            }
            if (cut) break;
        }
    }
    if (cut) reportCut(*cut);
    // Sorting comes after the cap, so a cut follows the order of the events read, not the order of
    // the occurrences.
    std::stable_sort(out.begin(), out.end(), [](const Occurrence& a, const Occurrence& b) {
        return a.start != b.start ? a.start < b.start : a.end < b.end;
    });
    return out;
}

std::vector<Reminder> dueReminders(Store& store, int64_t from, int64_t to) {
    std::vector<Reminder> out;
    std::map<std::string, std::optional<CalEvent>> events;
    // The window reaches 28 days ahead because an alarm falls due before its occurrence, and one
    // day back because 09:00 local can come after an all-day start.
    for (const Occurrence& o : listOccurrences(store, from - 86400, to + 2419200)) {
        auto it = events.find(o.sid);
        // Each event is read once however many occurrences it has; one that is not found is
        // remembered as empty and skipped.
        if (it == events.end()) it = events.emplace(o.sid, store.event(o.sid)).first;
        if (!it->second) continue;
        const CalEvent& e = *it->second;
        if (e.kind == "task" && e.done >= 1) continue;
        for (int32_t m : e.alarms) {
            int64_t t;
            if (o.allDay) {
                const CivilTime d = utcDateTime(o.start);
                // The UTC date is rebuilt as 09:00 local on the same date. An alarm of 900 minutes
                // thus falls at 18:00 the day before, when the clocks do not change in between.
                t = makeLocalTime(d.year, d.month, d.day, 9, 0, 0) - int64_t(m) * 60;
            } else {
                t = o.start - int64_t(m) * 60;
            }
            // The open lower end lets a caller pass the previous `to` as the next `from` without
            // getting a reminder twice.
            if (!(from < t && t <= to)) continue;
            Reminder r;
            r.key = o.sid + ":" + std::to_string(o.rid) + ":" + std::to_string(m);
            r.sid = o.sid;
            r.title = o.title;
            r.location = o.location;
            r.rid = o.rid;
            r.start = o.start;
            r.end = o.end;
            r.minutes = m;
            r.allDay = o.allDay;
            r.isTask = o.isTask;
            r.at = t;
            out.push_back(std::move(r));
        }
    }
    return out;
}

}  // namespace kivo
