#pragma once
// Unix time from a civil date, and the RFC 5322 text of a Date: header.

#include <cstdint>
#include <string>

namespace kivo {

// Seconds since 1970-01-01 00:00:00 UTC of a civil date and time in the proleptic Gregorian calendar.
// Nothing is range-checked: an hour of 25 simply adds its seconds.
int64_t toUnixTime(int64_t year, int month, int day, int64_t hour, int64_t minute, int64_t second);

// "Thu, 01 Jan 1970 01:00:00 +0100": the machine's local time with its UTC offset, English names.
std::string rfc5322Date(int64_t unixTime);

}  // namespace kivo
