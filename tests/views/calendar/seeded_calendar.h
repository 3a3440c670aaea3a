#pragma once
// A small calendar for the views' tests, around a fixed "now" of Wednesday, October 14, 2026, 10:20 local
// time: a single meeting, a weekday series with one day left out and one moved, an overnight deploy, an
// all-day holiday, a three-day conference, an offsite of two days, a pending invitation, a busy day with
// six meetings, a New Year's party in the week from December 28, and open, overdue, due and done tasks.

#include <unicode/locid.h>

#include <string>

#include "calendar/calendar_clock.h"
#include "calendar/civil_time.h"
#include "core/cal_event.h"
#include "core/date_time.h"
#include "store/store.h"
#include "tests/support/scoped_tz.h"

namespace kivo::test {

inline int64_t seededNow() {
    return makeLocalTime(2026, 10, 14, 10, 20, 0);
}

// The seeded calendar's moment for the life of the object: Berlin's time zone, US English, and the
// calendar's clock stopped at seededNow().
class SeededTime {
public:
    SeededTime() : tz_("Europe/Berlin") {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
        setCalendarNow(seededNow());
    }
    ~SeededTime() { setCalendarNow(0); }
    SeededTime(const SeededTime&) = delete;
    SeededTime& operator=(const SeededTime&) = delete;

private:
    ScopedTz tz_;
};

inline CalEvent seededItem(const std::string& title, int64_t start, int64_t end, bool allDay = false) {
    CalEvent e;
    e.title = title;
    e.start = start;
    e.end = end;
    e.allDay = allDay;
    return e;
}

inline void seedCalendar(Store& store) {
    auto at = [](int m, int d, int h, int mi = 0) { return makeLocalTime(2026, m, d, h, mi, 0); };
    auto date = [](int m, int d) { return toUnixTime(2026, m, d, 0, 0, 0); };
    auto save = [&store](CalEvent e) {
        store.saveEvent(e);
        return e;
    };
    save(seededItem("Design review", at(10, 14, 9), at(10, 14, 10)));
    CalEvent standup = seededItem("Standup", at(10, 1, 9, 30), at(10, 1, 9, 45));
    standup.rrule = "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR";
    standup.exdates = {at(10, 13, 9, 30)};
    standup.color = "#7c3aed";
    standup = save(standup);
    CalEvent moved = seededItem("Standup (moved)", at(10, 15, 11), at(10, 15, 11, 15));
    moved.uid = standup.uid;
    moved.rid = at(10, 15, 9, 30);
    moved.color = "#7c3aed";
    save(moved);
    save(seededItem("Night deploy", at(10, 15, 23), at(10, 16, 1)));
    save(seededItem("Holiday", date(10, 12), date(10, 13), true));
    CalEvent conference = seededItem("Conference", date(10, 19), date(10, 22), true);
    conference.color = "#16a34a";
    save(conference);
    save(seededItem("Offsite", at(10, 22, 9), at(10, 23, 17)));
    CalEvent invite = seededItem("Budget sync", at(10, 16, 14), at(10, 16, 15));
    invite.organizer.email = "dana@example.org";
    invite.organizer.name = "Dana";
    invite.myStatus = "needs-action";
    Attendee me;
    me.email = "me@example.test";
    invite.attendees = {me};
    invite.location = "Room 4";
    save(invite);
    for (int h = 8; h < 14; ++h)
        save(seededItem("Busy " + std::to_string(h), at(10, 8, h), at(10, 8, h, 45)));
    CalEvent party = seededItem("New Year party", at(12, 31, 21), makeLocalTime(2027, 1, 1, 1, 0, 0));
    party.color = "#db2777";
    save(party);
    auto task = [&](const std::string& title, int64_t due, bool allDay, bool done) {
        CalEvent t = seededItem(title, due, allDay ? due + 86400 : due, allDay);
        t.kind = "task";
        t.done = done ? seededNow() - 3600 : 0;
        save(t);
    };
    task("Send invoices", at(10, 13, 17), false, false);
    task("Buy milk", date(10, 14), true, false);
    task("Call the bank", at(10, 14, 16, 30), false, false);
    task("File taxes", at(10, 14, 12), false, true);
    task("Plan the trip", at(10, 20, 18), false, false);
}

}  // namespace kivo::test
