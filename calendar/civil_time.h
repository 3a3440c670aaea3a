#pragma once
// Civil dates and times: calendar seconds (signed 64-bit seconds since 1970-01-01 00:00 UTC) broken down in
// UTC or in this PC's zone, local civil times turned back into seconds, and month and weekday arithmetic.

#include <cstdint>

namespace kivo {

struct CivilTime {
    int year = 1970;  // proleptic Gregorian
    int month = 1;    // 1..12
    int day = 1;      // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 4;  // 0 = Sunday .. 6 = Saturday
};

// a / b rounded towards minus infinity (b != 0).
int64_t floorDiv(int64_t a, int64_t b);

CivilTime utcDateTime(int64_t utc);
// In this PC's zone: $TZ when it names a zone of the system's tz database, else the system's own zone.
CivilTime localDateTime(int64_t utc);
// This PC's local wall time to seconds. Fields out of range carry over (day 32 is the next month's 1st).
// A time in the spring-forward gap is read with the offset before the gap (02:30 becomes 03:30 summer
// time); a repeated time in the autumn is its first (summer-time) instance.
int64_t makeLocalTime(int year, int month, int day, int hour, int minute, int second);

int daysInMonth(int year, int month);
int weekdayOf(int year, int month, int day);
// The day of month of the n-th given weekday (n < 0 counts from the end), 0 when there is none.
int nthWeekdayOfMonth(int year, int month, int weekday, int n);

}  // namespace kivo
