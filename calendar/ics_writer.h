#pragma once
// Writing calendar objects: one event as a folded VEVENT, a zone's VTIMEZONE from the system's tz database,
// and the VCALENDAR around them.

#include <cstdint>
#include <string>
#include <vector>

#include "calendar/ics_reader.h"

namespace kivo {

// Times in UTC and dates for all-day events; a recurring timed series whose zone is known is written in
// that zone (TZID), so that its instances keep their wall-clock time. `method` only decides whether alarms
// are written (never for "REPLY" or "CANCEL").
std::string writeVevent(const IcsEvent& event, const std::string& method);

// The VTIMEZONE of an IANA zone for times from `from` on (a year's margin) and through `to`: the zone's
// yearly rules from the first year that follows them, each earlier change as its own observance; empty for
// a zone the database lacks.
std::string writeVtimezone(const std::string& zone, int64_t from, int64_t to);

// The whole object; a VTIMEZONE is added for every zone that the components' times name.
std::string wrapVcalendar(const std::string& method, const std::vector<std::string>& components);

// An RRULE as written: upper case, only letters, digits and + , - ; =, and for a timed series an UNTIL
// in UTC (a date is midnight UTC; a local date-time is read in `zone`, else in this PC's zone).
std::string rruleForWriting(const std::string& rrule, bool allDay, const std::string& zone);

}  // namespace kivo
