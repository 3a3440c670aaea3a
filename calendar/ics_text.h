#pragma once
// iCalendar content lines and the value types the calendar reads and writes: TEXT, DATE, UTC DATE-TIME,
// DURATION, UTC-OFFSET, CAL-ADDRESS and the CN parameter. Pure functions on UTF-8 text.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kivo {

struct IcsLine {
    std::string name;                           // upper-cased
    std::map<std::string, std::string> params;  // names upper-cased; values without surrounding quotes
    std::string value;                          // after the first unquoted colon, as written
};

// Unfolds and splits the text; lines without an unquoted colon are dropped.
std::vector<IcsLine> tokenizeIcs(std::string_view text);
// The same lines handed one by one to `sink` (which may move from them), without keeping them all.
void forEachIcsLine(std::string_view text, const std::function<void(IcsLine&)>& sink);

std::string unescapeIcsText(std::string_view text);
// Never leaves a CR or LF in its result.
std::string escapeIcsText(std::string_view text);
// At most 74 octets per physical line, never cutting a UTF-8 sequence; ends in CR LF.
std::string foldIcsLine(std::string_view line);

std::string icsDate(int64_t utc);     // "20240105"
std::string icsUtcTime(int64_t utc);  // "20240105T090000Z"

// Weeks, days, hours, minutes and seconds; 0 with ok false for anything else, numbers that do not fit in
// 64 bits and sums that overflow included.
int64_t parseIcsDuration(std::string_view text, bool* ok = nullptr);
int parseUtcOffset(std::string_view text);
std::string calAddress(std::string_view value);
std::string cnParam(std::string_view name);

// The leading decimal number of a text as C's atoi reads it (spaces, a sign, digits), saturated to
// [lo, hi] instead of overflowing; 0 (clamped) when there are no digits.
int64_t leadingNumber(std::string_view text, int64_t lo, int64_t hi);

}  // namespace kivo
