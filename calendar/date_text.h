#pragma once
// Dates and times as the calendar writes them for people, in the user's language through ICU (names and
// day periods follow the locale; the order and the 12-hour clock stay as the calendar shows them).

#include <cstdint>
#include <string>

#include "calendar/civil_time.h"

namespace kivo {

// "Tuesday, March 5, 2024", or without the year "Tuesday, March 5".
std::string longDateText(const CivilTime& date, bool withYear);
// "Tuesday, March 5, 2024 9:00 AM – 10:30 AM (Europe/Berlin)", "Tuesday, March 5, 2024 (all day)",
// "Tuesday, March 5, 2024 (3 days)"; timed items in this PC's local time.
std::string eventTimeText(int64_t start, int64_t end, bool allDay, const std::string& zoneLabel);

// A wall time (civil fields as UTC seconds) through an ICU date pattern in the user's locale.
std::u16string formatWallTime(const char16_t* pattern, int64_t wall);
std::string toUtf8(const std::u16string& text);

}  // namespace kivo
