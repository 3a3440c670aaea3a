#include "core/activity_log.h"

#include <chrono>
#include <deque>
#include <mutex>

#include "core/utf8.h"

namespace kivo {

namespace {

struct ActivityLog {
    std::mutex mutex;
    std::deque<LogEvent> events;
};

// Never destroyed: detached threads may still log while the process exits.
ActivityLog& theLog() {
    static ActivityLog* log = new ActivityLog;
    return *log;
}

}  // namespace

void logEvent(const std::string& level, const std::string& src, const std::string& msg, int ms) {
    // Build the event before locking: the lock covers only the queue. The cut counts bytes but never splits
    // a character, since the console hands the text on to the canvas and to JSON.
    LogEvent e;
    auto now = std::chrono::system_clock::now().time_since_epoch();
    e.ts = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 1e9;
    e.src = src;
    e.level = level;
    e.msg = cutUtf8(msg, kLogTextLimit);
    e.ms = ms;

    ActivityLog& log = theLog();
    std::lock_guard lock(log.mutex);
    log.events.push_back(std::move(e));
    while (log.events.size() > kLogCapacity) log.events.pop_front();
}

std::vector<LogEvent> recentEvents() {
    ActivityLog& log = theLog();
    std::lock_guard lock(log.mutex);
    return std::vector<LogEvent>(log.events.begin(), log.events.end());
}

}  // namespace kivo
