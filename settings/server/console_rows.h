#pragma once
// The rows of the server console: this PC's activity log and the server's log rows in one list, newest
// last, and that list as text for the clipboard.

#include <string>
#include <vector>

#include "core/activity_log.h"

namespace kivo {

// The most rows the console shows, and the prefix of a server row's source.
inline constexpr size_t kConsoleRows = 50;
inline constexpr const char* kServerSourcePrefix = "server \u00b7 ";

// This PC's rows (a row without a source is "this PC"'s) and the server's (their source prefixed), sorted
// stably by time (at equal times this PC's first), the newest kConsoleRows of them; in their texts, what
// would act rather than show is written as its code point (visibleText), so no row can pass for two or
// for another's, on the screen or copied.
std::vector<LogEvent> mergeConsoleRows(std::vector<LogEvent> local, const std::vector<LogEvent>& server);

// "14:05:09": a row's time of day, local time.
std::string consoleClock(double ts);

// One line a row: time, source, level, text and "(n ms)" when it took time, two spaces between.
std::string consoleText(const std::vector<LogEvent>& rows);

}  // namespace kivo
