#include "calendar/tz_database.h"

#include <date/tz.h>

#include "calendar/civil_time.h"
#include "core/date_time.h"
#include "core/zone_changes.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>

namespace kivo {

namespace {

// The database knows no year outside 1583..9999 usefully; hostile input can ask for any second.
constexpr int64_t kEarliest = -12212553600;  // 1583-01-01
constexpr int64_t kLatest = 253402300799;    // 9999-12-31 23:59:59

int64_t clampSeconds(int64_t t) {
    return std::clamp(t, kEarliest, kLatest);
}

date::sys_seconds sys(int64_t t) {
    return date::sys_seconds{std::chrono::seconds{clampSeconds(t)}};
}

// The system's zone files list changes up to 2037; the library then keeps the last offset for ever, which
// would drop daylight saving from every later summer. A later year is read as the year of 2010..2037 that
// starts on the same weekday and has the same length, so rules by weekday of month carry on unchanged.
constexpr int64_t kLastListed = 2145916800;  // 2038-01-01 00:00 UTC

int64_t laterYearShift(int64_t t) {
    if (t < kLastListed) return 0;
    const int64_t year = utcDateTime(std::min(t, kLatest)).year;
    auto jan1 = [](int64_t y) { return toUnixTime(y, 1, 1, 0, 0, 0) / 86400; };
    auto leap = [](int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
    const int64_t first = jan1(year);
    const int64_t weekday = ((first + 4) % 7 + 7) % 7;
    for (int64_t y = 2037; y >= 2010; --y) {
        const int64_t f = jan1(y);
        if (leap(y) == leap(year) && ((f + 4) % 7 + 7) % 7 == weekday) return (first - f) * 86400;
    }
    return 0;
}

}  // namespace

const Zone* findZone(std::string_view name) {
    if (name.empty() || name.size() > 64) return nullptr;
    static std::mutex mutex;
    static std::map<std::string, const Zone*, std::less<>> cache;
    std::lock_guard lock(mutex);
    auto it = cache.find(name);
    if (it != cache.end()) return it->second;
    const Zone* zone = nullptr;
    try {
        zone = date::locate_zone(name);
    } catch (const std::exception&) {
        zone = nullptr;
    }
    if (cache.size() < 4096) cache.emplace(std::string(name), zone);
    return zone;
}

const Zone* localZone() {
    // Looked up again only when the zone changed ($TZ, or the system's zone files), on each thread.
    thread_local uint64_t version = 0;
    thread_local const Zone* zone = nullptr;
    const uint64_t now = localZoneVersion();
    if (now == version) return zone;
    version = now;
    if (const char* env = std::getenv("TZ")) {
        std::string_view name = env;
        if (!name.empty() && name[0] == ':') name.remove_prefix(1);
        zone = findZone(name);  // unknown or empty: UTC, as the C library reads it
        return zone;
    }
    zone = findZone(systemZoneName());
    if (!zone) {
        try {
            zone = date::current_zone();
        } catch (const std::exception&) {
            zone = nullptr;
        }
    }
    return zone;
}

std::string zoneName(const Zone* zone) {
    return zone ? std::string(zone->name()) : std::string("UTC");
}

int zoneOffsetAt(const Zone* zone, int64_t utc) {
    if (!zone) return 0;
    return int(zone->get_info(sys(utc - laterYearShift(utc))).offset.count());
}

int64_t zoneUtcToWall(const Zone* zone, int64_t utc) {
    return utc + zoneOffsetAt(zone, utc);
}

int64_t zoneWallToUtc(const Zone* zone, int64_t wall) {
    if (!zone) return wall;
    const int64_t clamped = clampSeconds(wall - laterYearShift(wall));
    const auto info = zone->get_info(date::local_seconds{std::chrono::seconds{clamped}});
    // Unique and ambiguous: the first offset (the earlier instant); in a gap the first is the one before it.
    return wall - info.first.offset.count();
}

ZoneChange zoneStateAt(const Zone* zone, int64_t utc) {
    ZoneChange c;
    c.at = utc;
    if (!zone) return c;
    const auto info = zone->get_info(sys(utc - laterYearShift(utc)));
    c.offsetFrom = c.offsetTo = int(info.offset.count());
    c.daylight = info.save.count() != 0;
    c.abbrev = info.abbrev;
    return c;
}

std::vector<ZoneChange> zoneChanges(const Zone* zone, int64_t from, int64_t to) {
    std::vector<ZoneChange> out;
    if (!zone) return out;
    from = clampSeconds(from);
    to = std::min(clampSeconds(to), kLastListed);
    auto info = zone->get_info(sys(from));
    while (true) {
        const int64_t end = info.end.time_since_epoch().count();
        if (end >= to || end <= from) break;
        const auto next = zone->get_info(info.end);
        if (next.offset != info.offset || next.save != info.save || next.abbrev != info.abbrev) {
            ZoneChange c;
            c.at = end;
            c.offsetFrom = int(info.offset.count());
            c.offsetTo = int(next.offset.count());
            c.daylight = next.save.count() != 0;
            c.abbrev = next.abbrev;
            out.push_back(std::move(c));
        }
        if (out.size() > 100000) break;
        from = end;
        info = next;
    }
    return out;
}

const std::vector<std::string>& allZoneNames() {
    static const std::vector<std::string> names = [] {
        static constexpr std::string_view kAreas[] = {"Africa/",   "America/",   "Antarctica/", "Asia/",
                                                      "Atlantic/", "Australia/", "Europe/",     "Indian/",
                                                      "Pacific/",  "Etc/"};
        std::vector<std::string> out;
        auto keep = [&](std::string_view n) {
            for (auto a : kAreas)
                if (n.substr(0, a.size()) == a) return out.emplace_back(n), void();
        };
        try {
            const auto& db = date::get_tzdb();
            for (const auto& z : db.zones) keep(z.name());
        } catch (const std::exception&) {
        }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }();
    return names;
}

}  // namespace kivo
