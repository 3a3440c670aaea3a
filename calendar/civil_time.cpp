/*
 * Converts between seconds and civil fields with integer arithmetic on day numbers, leaving the
 * zone to the tz database. Local breakdown first shifts the moment to wall time and then reuses
 * the UTC breakdown; the way back builds wall seconds and has the zone turn them into UTC. The
 * weekday helpers rest on the same breakdown.
 */
#include "calendar/civil_time.h"

#include "calendar/tz_database.h"
#include "core/date_time.h"

namespace kivo {

int64_t floorDiv(int64_t a, int64_t b) {
    // Division truncates towards zero, so one is taken off when a remainder is left and the signs
    // differ: -1 / 86400 gives -1, the day before 1970.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

CivilTime utcDateTime(int64_t utc) {
    const int64_t days = floorDiv(utc, 86400);
    const int64_t secs = utc - days * 86400;
    // Counts days from 0000-03-01. With years starting in March the leap day comes last, and
    // 146097 days make one 400-year cycle.
    const int64_t z = days + 719468;
    const int64_t era = floorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March = 0: day 306 of such a year gives 10, which becomes January 1 of the
    // next civil year.
    const int64_t mp = (5 * doy + 2) / 153;
    CivilTime c;
    c.day = int(doy - (153 * mp + 2) / 5 + 1);
    c.month = int(mp < 10 ? mp + 3 : mp - 9);
    c.year = int(yoe + 400 * era + (c.month <= 2 ? 1 : 0));
    // Day 0 was a Thursday, hence the 4; the remainder is negative for earlier days and is lifted
    // by 7.
    int64_t wd = (days + 4) % 7;
    if (wd < 0) wd += 7;
    c.weekday = int(wd);
    c.hour = int(secs / 3600);
    c.minute = int(secs / 60 % 60);
    c.second = int(secs % 60);
    return c;
}

CivilTime localDateTime(int64_t utc) {
    return utcDateTime(zoneUtcToWall(localZone(), utc));
}

int64_t makeLocalTime(int year, int month, int day, int hour, int minute, int second) {
    int64_t y = year;
    int64_t m = int64_t(month) - 1;
    // The year must take its carry before m is reduced: month 14 of 2023 becomes February 2024,
    // month 0 becomes December of the year before.
    y += floorDiv(m, 12);
    m -= floorDiv(m, 12) * 12;
    const int64_t wall = toUnixTime(y, int(m) + 1, day, hour, minute, second);
    return zoneWallToUtc(localZone(), wall);
}

int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int index = (month - 1) % 12;
    if (index < 0) index += 12;
    if (index == 1) {
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return leap ? 29 : 28;
    }
    return kDays[index];
}

int weekdayOf(int year, int month, int day) {
    return utcDateTime(toUnixTime(year, month, day, 0, 0, 0)).weekday;
}

int nthWeekdayOfMonth(int year, int month, int weekday, int n) {
    if (n == 0 || n < -5 || n > 5 || weekday < 0 || weekday > 6) return 0;
    const int last = daysInMonth(year, month);
    if (n > 0) {
        const int w1 = weekdayOf(year, month, 1);
        // In a month starting on Friday (5), the first Monday (1) is 3 + 7 - 6 = 4.
        const int day = (weekday - w1 + 7) % 7 + 7 * n - 6;
        return day <= last ? day : 0;
    }
    const int wl = weekdayOf(year, month, last);
    // In a 31-day month ending on Wednesday (3), the last Friday (5) is 31 - 7 - 5 + 7 = 26.
    const int day = last + 7 * n - ((wl - weekday + 7) % 7) + 7;
    return day > 0 ? day : 0;
}

}  // namespace kivo
