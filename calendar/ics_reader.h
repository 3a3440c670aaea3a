#pragma once
// Reading one iCalendar object (an invitation, reply or cancellation) into its METHOD and its events, every
// time as calendar seconds. Malformed input is never an error: what cannot be read is left out.

#include <cstdint>
#include <string>
#include <vector>

#include "core/cal_event.h"

namespace kivo {

struct IcsEvent {
    std::string uid;
    int64_t rid = 0;  // RECURRENCE-ID; 0 = not an override
    int32_t seq = 0;
    std::string summary;
    std::string location;
    std::string description;
    int64_t start = 0;
    int64_t end = 0;  // never before start; all-day ends are exclusive
    bool allDay = false;
    std::string tz;  // normalised zone of DTSTART ("UTC" for Z); empty for dates and floating times
    std::string rrule;
    std::vector<int64_t> exdates;
    Attendee organizer;
    std::vector<Attendee> attendees;
    std::string status = "confirmed";
    std::vector<int32_t> alarms;  // minutes before the start
};

struct IcsCalendar {
    std::string method;  // upper-cased; empty when absent
    std::vector<IcsEvent> events;
};

// At most this many events are read from one object (one message); the rest are left out and the log says
// so. An object with an event whose SEQUENCE lies outside the 32-bit range gives no events at all.
inline constexpr size_t kMostEventsPerMessage = 1000;

IcsCalendar parseIcs(const std::string& text);

}  // namespace kivo
