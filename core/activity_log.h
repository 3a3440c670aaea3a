#pragma once
// The in-memory activity log: the 50 newest events of this process, for the server console. Safe to write
// from any thread; its lock is a leaf, so callers may log while holding locks of their own.

#include <string>
#include <vector>

namespace kivo {

struct LogEvent {
    double ts = 0;      // Unix seconds with fraction
    std::string src;    // a mailbox address, "this PC" or "server call"
    std::string level;  // "ok", "info", "warn", "error"
    std::string msg;    // at most kLogTextLimit bytes, cut between characters
    int ms = -1;        // duration of a server call in milliseconds, -1 when none
};

inline constexpr size_t kLogCapacity = 50;
inline constexpr size_t kLogTextLimit = 600;

void logEvent(const std::string& level, const std::string& src, const std::string& msg, int ms = -1);
std::vector<LogEvent> recentEvents();

}  // namespace kivo
