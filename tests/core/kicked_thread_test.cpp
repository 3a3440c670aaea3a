// The kicked thread's rhythm: a pass at start, another a period later while passes have work, none while
// a pass said it had nothing to do until a kick comes.

#include "core/kicked_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/support/wait_until.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;

TEST(KickedThread, APassWithNothingToDoSleepsUntilAKick) {
    std::atomic<int> passes{0};
    std::atomic<bool> work{true};
    KickedThread thread([&] { return ++passes, work.load(); }, 20ms, 1ms);
    work = false;
    thread.start();
    // The period brings passes while they have work; the first without leaves the thread asleep.
    ASSERT_TRUE(test::waitUntil(10000, [&] { return passes >= 1; }));
    const int asleep = passes;
    std::this_thread::sleep_for(200ms);  // ten periods
    EXPECT_EQ(passes, asleep);

    work = true;
    thread.kick();
    ASSERT_TRUE(test::waitUntil(10000, [&] { return passes >= asleep + 3; }));  // the period again
    thread.stop();
}

}  // namespace
}  // namespace kivo
