/*
 * Builds the console's list in a fixed order: label each row's source, sort, trim, then escape.
 * consoleText escapes nothing itself, so the rows given to it should already have come through
 * mergeConsoleRows.
 */
#include "settings/server/console_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "core/visible_text.h"
#include "core/zone_changes.h"

namespace kivo {

std::vector<LogEvent> mergeConsoleRows(std::vector<LogEvent> local, const std::vector<LogEvent>& server) {
    std::vector<LogEvent> rows = std::move(local);
    for (LogEvent& row : rows)
        if (row.src.empty()) row.src = "this PC";
    // Each row is taken by value because the caller's list is const and the prefix must go on a
    // copy.
    for (LogEvent row : server) {
        row.src = kServerSourcePrefix + row.src;
        rows.push_back(std::move(row));
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const LogEvent& a, const LogEvent& b) { return a.ts < b.ts; });
    // Oldest rows come first, so the surplus is cut from the front: of 70 rows the first 20 go.
    if (rows.size() > kConsoleRows) rows.erase(rows.begin(), rows.end() - kConsoleRows);
    // This PC's rows quote servers' refusals too.
    for (LogEvent& row : rows) {
        row.src = visibleText(row.src);
        row.level = visibleText(row.level);
        row.msg = visibleText(row.msg);
    }
    return rows;
}

std::string consoleClock(double ts) {
    // A time the server made up (not a number, far out of range) reads as the epoch.
    const std::tm local =
        localCivilTime(std::isfinite(ts) && std::fabs(ts) < 1e15 ? static_cast<int64_t>(ts) : 0);
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return clock;
}

std::string consoleText(const std::vector<LogEvent>& rows) {
    std::string text;
    for (const LogEvent& row : rows) {
        text += consoleClock(row.ts) + "  " + row.src + "  " + row.level + "  " + row.msg;
        // A negative ms means no duration; 0 still prints "(0 ms)".
        if (row.ms >= 0) text += "  (" + std::to_string(row.ms) + " ms)";
        text += "\n";
    }
    return text;
}

}  // namespace kivo
