#include "core/activity_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace kivo {
namespace {

// The log is process-wide: each test fills it past its capacity so earlier tests leave no trace.
void fill(const std::string& tag, int n) {
    for (int i = 0; i < n; ++i) logEvent("info", "this PC", tag + std::to_string(i));
}

TEST(ActivityLog, KeepsTheNewestFifty) {
    fill("a", 51);
    auto events = recentEvents();
    ASSERT_EQ(events.size(), kLogCapacity);
    EXPECT_EQ(events.front().msg, "a1");
    EXPECT_EQ(events.back().msg, "a50");
    EXPECT_EQ(events.back().src, "this PC");
    EXPECT_EQ(events.back().level, "info");
    EXPECT_EQ(events.back().ms, -1);
    EXPECT_LE(events.front().ts, events.back().ts);
    EXPECT_GT(events.back().ts, 1.7e9);
}

TEST(ActivityLog, CutsTextsAtSixHundredBytes) {
    std::string exact(600, 'x');
    std::string over = std::string(599, 'y') + "\xc3\xa9";  // the cut may split a character
    logEvent("warn", "server call", exact, 120);
    logEvent("warn", "server call", over);
    auto events = recentEvents();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2].msg, exact);
    EXPECT_EQ(events[events.size() - 2].ms, 120);
    EXPECT_EQ(events.back().msg, std::string(599, 'y') + "\xc3");
}

TEST(ActivityLog, SnapshotsAreWholeWhileThreadsWrite) {
    std::atomic<int> running{4};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([t, &running] {
            for (int i = 0; i < 3000; ++i)
                logEvent("ok", "w" + std::to_string(t), "event " + std::to_string(i));
            --running;
        });
    while (running > 0) {
        auto events = recentEvents();
        ASSERT_LE(events.size(), kLogCapacity);
        for (const auto& e : events) {
            if (e.level != "ok") continue;  // left by earlier tests in this process
            ASSERT_EQ(e.src.size(), 2u);
            ASSERT_EQ(e.msg.rfind("event ", 0), 0u);
        }
    }
    for (auto& w : writers) w.join();
    EXPECT_EQ(recentEvents().size(), kLogCapacity);
}

}  // namespace
}  // namespace kivo
