#pragma once
// iCalendar DATE and DATE-TIME values to calendar seconds, whatever zone they were written in: UTC, a zone
// the installed resolver knows, the object's own VTIMEZONE definitions, or this PC's local time.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kivo {

// 1601-01-01 00:00 UTC: no time read from calendar text lies before it.
inline constexpr int64_t kEarliestCalendarTime = -11644473600;
// 9999-12-31 23:59:59 UTC: nor after this.
inline constexpr int64_t kLatestCalendarTime = 253402300799;

// One STANDARD or DAYLIGHT observance of a VTIMEZONE, as written.
struct ZoneRule {
    bool daylight = false;
    int offsetTo = 0;
    int offsetFrom = 0;
    std::string rrule;
    std::string dtstart;
    std::vector<std::string> rdates;  // RDATE values (each may hold a comma list)
};

// VTIMEZONE TZID (as written, trimmed) to its observances in document order.
using IcsZones = std::map<std::string, std::vector<ZoneRule>>;

// Given a TZID as written and the wall-clock time there (the civil fields as UTC seconds), stores the true
// instant in `utc` and returns true when it knows the zone; returns false and leaves `utc` alone otherwise.
using ZoneResolver = std::function<bool(const std::string& tzid, int64_t wall, int64_t& utc)>;

// Process-wide; an empty resolver uninstalls. The resolver never runs under the lock that guards it.
void setZoneResolver(ZoneResolver resolver);

// True for a DATE (midnight UTC of that day, whatever the TZID) or a DATE-TIME; `out` then holds the
// instant. A TZID that exactly names a zone (IANA or Windows) goes to the resolver before the object's
// VTIMEZONE; any other TZID text (display names, vendor paths) is looked up in the VTIMEZONEs first.
bool parseIcsTime(const std::string& text, const std::map<std::string, std::string>& params,
                  const IcsZones& zones, int64_t& out);

// The wall-clock moment in `year` of a VTIMEZONE rule's yearly change (BYMONTH and BYDAY, optionally
// BYMONTHDAY), at the time of day of its DTSTART (02:00 without one).
bool zoneTransition(const std::string& rrule, const std::string& dtstart, int year, int64_t& out);

// "FREQ=WEEKLY;BYDAY=MO" to {FREQ: WEEKLY, BYDAY: MO}, upper-cased; a later part of the same name wins.
std::map<std::string, std::string> parseRruleParts(const std::string& rrule);

// The wall time of an iCalendar DATE or DATE-TIME text (its civil fields as UTC seconds), ignoring any Z.
bool parseIcsWallTime(const std::string& text, int64_t& wall, bool* isDate = nullptr, bool* isUtc = nullptr);

}  // namespace kivo
