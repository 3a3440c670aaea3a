#pragma once
// The zone resolver of this system, on the system's tz database, and the id of this PC's own zone.

#include <cstdint>
#include <string>

namespace kivo {

// The IANA id of this PC's zone ("UTC" when the system names none).
std::string localTimeZoneId();
// A TZID as written (IANA, Windows, display name, vendor path) and a wall time there to the instant; false,
// `utc` untouched, when the name gives no zone of the database.
bool zoneLocalToUtc(const std::string& tzid, int64_t wall, int64_t& utc);
// Installs zoneLocalToUtc as the calendar's resolver; only the first call in the process does anything.
void installZoneResolver();

}  // namespace kivo
