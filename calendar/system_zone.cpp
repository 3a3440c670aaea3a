/*
 * Converts wall-clock times in named zones to UTC and registers that conversion, once per process,
 * as the zone resolver.
 */
#include "calendar/system_zone.h"

#include <mutex>

#include "calendar/ics_time.h"
#include "calendar/tz_database.h"
#include "calendar/zone_names.h"
#include "core/text.h"

namespace kivo {

std::string localTimeZoneId() {
    return zoneName(localZone());
}

bool zoneLocalToUtc(const std::string& tzid, int64_t wall, int64_t& utc) {
    std::string name = normalizeTzid(tzid);
    if (name == "UTC") {
        utc = wall;
        return true;
    }
    const Zone* zone = findZone(name);
    // The second try reads the original name, without quotes and spaces, as a Windows zone name.
    if (!zone) zone = findZone(ianaFromWindowsZone(trim(tzid, "\" ")));
    // On failure `utc` is left untouched.
    if (!zone) return false;
    utc = zoneWallToUtc(zone, wall);
    return true;
}

void installZoneResolver() {
    static std::once_flag once;
    std::call_once(once, [] { setZoneResolver(zoneLocalToUtc); });
}

}  // namespace kivo
