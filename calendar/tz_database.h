#pragma once
// The system's tz database (date/tz.h over /usr/share/zoneinfo): zones by IANA name, this PC's zone, and
// conversions between calendar seconds and a zone's wall-clock time. A "wall" time is the zone's civil time
// written as the UTC seconds of the same fields.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace date {
class time_zone;
}

namespace kivo {

using Zone = date::time_zone;

// The zone of that exact IANA name (links included), or null.
const Zone* findZone(std::string_view name);
// This PC's zone: $TZ (an IANA name, an optional leading ':') when set, else the system's; null means UTC.
// It follows a change of either within seconds (core/zone_changes.h).
const Zone* localZone();
std::string zoneName(const Zone* zone);

// Seconds east of UTC in force at `utc`; 0 for a null zone.
int zoneOffsetAt(const Zone* zone, int64_t utc);
int64_t zoneUtcToWall(const Zone* zone, int64_t utc);
// Gap: read with the offset before it (the clock moves on); overlap: the earlier instant.
int64_t zoneWallToUtc(const Zone* zone, int64_t wall);

// One change of offset: the instant, and the offsets before and after it, whether daylight time starts.
struct ZoneChange {
    int64_t at = 0;
    int offsetFrom = 0;
    int offsetTo = 0;
    bool daylight = false;
    std::string abbrev;
};
// The offset, daylight flag and abbreviation in force at `utc` (as a change at that instant).
ZoneChange zoneStateAt(const Zone* zone, int64_t utc);
// The changes with from <= at < to, in order.
std::vector<ZoneChange> zoneChanges(const Zone* zone, int64_t from, int64_t to);

// Every IANA zone name of the database (areas such as "Europe/"; no "posix/" or "right/" copies).
const std::vector<std::string>& allZoneNames();

}  // namespace kivo
