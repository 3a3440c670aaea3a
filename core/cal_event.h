#pragma once
// A calendar event or task as the calendar engine works with it and the store keeps it: one row per
// series and per changed occurrence of a series (rows of a series share `uid`; `rid` is 0 for the series).

#include <cstdint>
#include <string>
#include <vector>

namespace kivo {

// One attendee, or the organizer, of an event.
struct Attendee {
    std::string email;
    std::string name;
    std::string partstat = "needs-action";
    std::string role = "req-participant";
    bool rsvp = true;  // a reply is wanted
};

struct CalEvent {
    int64_t id = 0;   // row id; 0 = not stored yet
    std::string sid;  // the row's own sync id
    std::string uid;  // iCalendar UID, shared by a series and its overrides
    int64_t rid = 0;  // recurrence id; 0 = the series itself
    int32_t seq = 0;  // iCalendar SEQUENCE
    std::string title;
    std::string location;
    std::string notes;
    int64_t start = 0;
    int64_t end = 0;
    bool allDay = false;
    std::string tz;
    std::string rrule;
    std::vector<int64_t> exdates;
    std::vector<int32_t> alarms;  // reminder minutes
    Attendee organizer;
    std::vector<Attendee> attendees;
    std::string myStatus;
    std::string status = "confirmed";
    int64_t acct = 0;  // the owning mailbox
    int64_t pc = 0;
    std::string itip;
    std::string color;
    int64_t created = 0;   // Unix seconds
    int64_t updated = 0;   // Unix seconds
    bool deleted = false;  // tombstone
    std::string kind;      // "task" for a task, empty for an event
    int64_t done = 0;      // when a task was marked done; 0 while open
    std::string mail;
};

}  // namespace kivo
