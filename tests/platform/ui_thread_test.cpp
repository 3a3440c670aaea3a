#include "platform/ui_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace kivo {
namespace {

// Runs posted closures, as the window framework's base does.
class ClosureSink : public WindowSink {
public:
    std::intptr_t handleMessage(WindowMessage& m) override {
        if (m.code == MsgCode::closure) (*m.closure)();
        return 0;
    }
};

// Counts how many copies of a capture are alive, so a test sees that a dropped closure freed it.
struct Tracked {
    explicit Tracked(std::atomic<int>& alive) : alive(&alive) { ++*this->alive; }
    Tracked(const Tracked& o) : alive(o.alive) { ++*alive; }
    ~Tracked() { --*alive; }
    std::atomic<int>* alive;
};

TEST(PostToUi, KeepsEachThreadsOrder) {
    ClosureSink sink;
    WindowHandle w = createHeadlessWindow(&sink, 100, 100, 96);
    constexpr int kPerThread = 2000;
    std::vector<std::pair<int, int>> seen;  // touched on the UI thread only
    std::vector<std::thread> workers;
    for (int t = 0; t < 3; ++t) {
        workers.emplace_back([w, t, &seen] {
            for (int i = 0; i < kPerThread; ++i) postToUi(w, [t, i, &seen] { seen.emplace_back(t, i); });
        });
    }
    for (auto& th : workers) th.join();
    pumpUi(10000, [&] { return seen.size() == 3 * kPerThread; });
    ASSERT_EQ(seen.size(), 3u * kPerThread);
    int next[3] = {0, 0, 0};
    for (auto [t, i] : seen) {
        ASSERT_EQ(i, next[t]) << "thread " << t;
        ++next[t];
    }
    destroyNativeWindow(w);
}

TEST(PostToUi, IsQueuedEvenOnTheUiThread) {
    ClosureSink sink;
    WindowHandle w = createHeadlessWindow(&sink, 100, 100, 96);
    bool ran = false;
    postToUi(w, [&] { ran = true; });
    EXPECT_FALSE(ran);
    pumpUi(2000, [&] { return ran; });
    EXPECT_TRUE(ran);
    destroyNativeWindow(w);
}

TEST(PostToUi, ClosureForAGoneWindowIsDestroyedUnrun) {
    ClosureSink sink;
    std::atomic<int> alive{0};
    bool ran = false;

    // Closed before the closure is delivered.
    WindowHandle w = createHeadlessWindow(&sink, 100, 100, 96);
    postToUi(w, [&ran, t = Tracked(alive)] { ran = true; });
    EXPECT_EQ(alive, 1);
    destroyNativeWindow(w);
    pumpUi(200);
    EXPECT_FALSE(ran);
    EXPECT_EQ(alive, 0);

    // Already closed when posting: freed at once, on the posting thread.
    std::thread worker([&] { postToUi(w, [&ran, t = Tracked(alive)] { ran = true; }); });
    worker.join();
    EXPECT_EQ(alive, 0);

    // Handles are never reused: a new window does not receive the old one's closures.
    WindowHandle again = createHeadlessWindow(&sink, 100, 100, 96);
    EXPECT_NE(again, w);
    postToUi(w, [&ran] { ran = true; });
    pumpUi(100);
    EXPECT_FALSE(ran);
    destroyNativeWindow(again);
}

TEST(PostToUi, ClosuresQueuedAtExitAreDestroyedUnrun) {
    ClosureSink sink;
    WindowHandle w = createHeadlessWindow(&sink, 100, 100, 96);
    std::atomic<int> alive{0};
    int ran = 0;
    postToUi(w, [&] {
        ++ran;
        quitUiLoop();
        // Posted while the loop is ending: it never runs.
        postToUi(w, [&ran, t = Tracked(alive)] { ran += 100; });
    });
    runUiLoop();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(alive, 0);

    // After the loop has ended, posting frees the closure at once.
    std::thread worker([&] { postToUi(w, [&ran, t = Tracked(alive)] { ran += 1000; }); });
    worker.join();
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(ran, 1);
    destroyNativeWindow(w);
}

}  // namespace
}  // namespace kivo
