// The threads of a window's requests: they run on their own, report nothing they throw, and the owner
// stops them all at once, also one waiting on a silent connection.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/error.h"
#include "net/conn.h"
#include "sync/worker_threads.h"
#include "tests/support/loopback.h"

namespace kivo {
namespace {

using Clock = std::chrono::steady_clock;

TEST(WorkerThreads, StoppingEndsAThreadWaitingOnASilentServerAtOnce) {
    const int server = test::listenLoopback(0, 4);  // accepts into its backlog and never says anything
    const int port = test::boundPort(server);
    std::atomic<bool> connected{false}, gaveUp{false};
    WorkerThreads workers;
    workers.start([&](const std::atomic<bool>&) {
        auto conn = Conn::connect("127.0.0.1", port, false, 60);
        connected = true;
        try {
            conn->readLine();
        } catch (const Error&) {
            gaveUp = true;
        }
    });
    for (int i = 0; i < 100 && !connected; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(connected);
    EXPECT_EQ(workers.running(), 1u);
    const auto before = Clock::now();
    workers.stopAll();
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - before).count(), 2.0);
    EXPECT_TRUE(gaveUp);
    EXPECT_EQ(workers.running(), 0u);
    ::close(server);
}

TEST(WorkerThreads, LoopsSeeTheFlagAndFinishedThreadsAreJoinedAsNewOnesStart) {
    WorkerThreads workers;
    std::atomic<int> loops{0}, finished{0};
    for (int i = 0; i < 4; ++i) {
        workers.start([&](const std::atomic<bool>& alive) {
            while (alive) {
                ++loops;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            ++finished;
        });
    }
    workers.start([](const std::atomic<bool>&) { throw Error("nobody hears this"); });
    workers.start([](const std::atomic<bool>&) { throw 42; });
    // The two that threw end at once; the loops have run at least once before they are stopped.
    for (int i = 0; i < 200 && (workers.running() > 4 || loops == 0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(workers.running(), 4u);
    workers.stopAll();
    EXPECT_EQ(finished, 4);
    EXPECT_GT(loops, 0);
    // Threads started after a stop run as before.
    std::atomic<bool> ran{false};
    workers.start([&](const std::atomic<bool>& alive) { ran = alive.load(); });
    for (int i = 0; i < 200 && workers.running() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace kivo
