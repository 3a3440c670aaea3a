/*
 * Appends to the process-wide log with logEvent and reads it back as a copy from recentEvents, to
 * check its capacity, the cutting of long texts and its behaviour under concurrent writers.
 * Entries are ordered oldest first, so a test finds its own at the end. As the log outlives each
 * test, leftovers from earlier ones have to be pushed out or skipped.
 */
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
    // One more than fits: a0 is pushed out, and a1 to a50 remain.
    fill("a", 51);
    auto events = recentEvents();
    ASSERT_EQ(events.size(), kLogCapacity);
    EXPECT_EQ(events.front().msg, "a1");
    EXPECT_EQ(events.back().msg, "a50");
    EXPECT_EQ(events.back().src, "this PC");
    EXPECT_EQ(events.back().level, "info");
    // -1 marks an entry logged without a duration.
    EXPECT_EQ(events.back().ms, -1);
    EXPECT_LE(events.front().ts, events.back().ts);
    // Timestamps are seconds since the epoch; 1.7e9 falls in November 2023, so a clock counting
    // from boot would fail.
    EXPECT_GT(events.back().ts, 1.7e9);
}

TEST(ActivityLog, CutsTextsAtSixHundredBytesBetweenCharacters) {
    // A character that straddles byte 600 goes entirely: 599 bytes plus a two-byte é make 601, and
    // 599 are kept. In the last row 596 + 4 is exactly 600, so the emoji stays and just the z is
    // lost.
    struct {
        std::string msg, kept;
    } cases[] = {
        {std::string(600, 'x'), std::string(600, 'x')},
        {std::string(601, 'x'), std::string(600, 'x')},
        {std::string(599, 'y') + "\xc3\xa9", std::string(599, 'y')},          // é across the cut
        {std::string(598, 'y') + "\xe2\x82\xac!", std::string(598, 'y')},     // € across the cut
        {std::string(597, 'y') + "\xf0\x9f\x98\x80", std::string(597, 'y')},  // 😀 across the cut
        {std::string(596, 'y') + "\xf0\x9f\x98\x80z", std::string(596, 'y') + "\xf0\x9f\x98\x80"},
    };
    for (const auto& c : cases) logEvent("warn", "server call", c.msg, 120);
    auto events = recentEvents();
    ASSERT_GE(events.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The cases are the newest entries, so they are counted from the end, whatever earlier
        // tests left in front.
        const LogEvent& e = events[events.size() - std::size(cases) + i];
        EXPECT_EQ(e.msg, cases[i].kept) << i;
        EXPECT_EQ(e.ms, 120);
    }
}

TEST(ActivityLog, SnapshotsAreWholeWhileThreadsWrite) {
    // Counts the writers still at work, so that snapshots are taken for as long as one of them is
    // logging.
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
            // "w" and one digit: a torn or half-written entry would show as another length or
            // prefix.
            ASSERT_EQ(e.src.size(), 2u);
            ASSERT_EQ(e.msg.rfind("event ", 0), 0u);
        }
    }
    for (auto& w : writers) w.join();
    // The 12000 events written far exceed the capacity, so the log must be exactly full.
    EXPECT_EQ(recentEvents().size(), kLogCapacity);
}

}  // namespace
}  // namespace kivo
