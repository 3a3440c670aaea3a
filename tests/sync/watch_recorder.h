#pragma once
// Records what a watcher reports, for tests that wait (always bounded) for an event and look at the order
// of what came.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sync/watcher.h"

namespace kivo::test {

// An event in short: its kind, then the folder and the text when they are not empty ("3 INBOX",
// "2 INBOX push", "1 server said BYE", "0").
inline std::string brief(const WatchEvent& event) {
    std::string out = std::to_string(event.kind);
    if (!event.folder.empty()) out += " " + event.folder;
    if (!event.text.empty()) out += " " + event.text;
    return out;
}

class WatchRecorder {
public:
    // The callback to give the watcher; it records on the watcher's thread.
    Watcher::EventSink sink() {
        return [this](const WatchEvent& event) {
            {
                std::lock_guard lock(mutex_);
                events_.push_back(event);
            }
            arrived_.notify_all();
        };
    }

    std::vector<WatchEvent> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    size_t size() const {
        std::lock_guard lock(mutex_);
        return events_.size();
    }
    // brief() of the events from `from` on.
    std::vector<std::string> briefs(size_t from = 0) const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (size_t i = from; i < events_.size(); ++i) out.push_back(brief(events_[i]));
        return out;
    }

    // The first event from index `from` on that matches, waiting up to timeoutMs for it.
    std::optional<WatchEvent> waitFor(const std::function<bool(const WatchEvent&)>& match, int timeoutMs,
                                      size_t from = 0) {
        std::unique_lock lock(mutex_);
        std::optional<WatchEvent> found;
        arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (size_t i = from; i < events_.size(); ++i) {
                if (match(events_[i])) {
                    found = events_[i];
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    // The first event of that kind from `from` on.
    std::optional<WatchEvent> waitForKind(int kind, int timeoutMs, size_t from = 0) {
        return waitFor([kind](const WatchEvent& event) { return event.kind == kind; }, timeoutMs, from);
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<WatchEvent> events_;
};

}  // namespace kivo::test
