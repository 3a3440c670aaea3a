// The calendar synchronisation thread: a run at start, kicks folded into one run, stopping at once when
// idle and after the run under way otherwise, mail of an unlinked PC, failures told. Also under
// ThreadSanitizer.

#include "calendar/cal_sync_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>

#include "calendar/cal_save.h"
#include "tests/calendar/cal_fixture.h"
#include "tests/support/wait_until.h"

namespace kivo {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

class CalSyncThreadTest : public test::CalTest {
protected:
    // Runs are counted; a mail can be held until the test lets it go.
    CalSyncThread::Callbacks callbacks() {
        return {.finished =
                    [this](const CalSyncResult& result) {
                        size_t run = 0;
                        {
                            std::lock_guard lock(mutex);
                            results.push_back(result);
                            run = results.size();
                            changed.notify_all();
                        }
                        if (afterRun) afterRun(run);
                    },
                .context =
                    [this] {
                        CalEnv env = quiet();
                        env.noMail = false;
                        env.mailer = [this](const Account&, const BuiltMessage&,
                                            const std::vector<std::string>&) {
                            std::unique_lock lock(mutex);
                            ++mailsStarted;
                            changed.notify_all();
                            changed.wait_for(lock, 20s, [this] { return !holdMail; });
                            ++mailsSent;
                        };
                        return env;
                    }};
    }
    size_t runs() {
        std::lock_guard lock(mutex);
        return results.size();
    }
    bool waitFor(const std::function<bool()>& done) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 20s, done);
    }
    void release() {
        std::lock_guard lock(mutex);
        holdMail = false;
        changed.notify_all();
    }
    void owe() { saveCalEvent(quiet(), meeting(), true); }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<CalSyncResult> results;
    // Called on the thread after each run is counted, before the thread waits again (set before start).
    std::function<void(size_t run)> afterRun;
    int mailsStarted = 0, mailsSent = 0;
    bool holdMail = false;
};

TEST_F(CalSyncThreadTest, StartsWithARunAndFoldsKicksIntoOneRun) {
    owe();
    CalSyncThread thread(*store, callbacks(), {.period = 120s, .pause = 10ms});
    // Two kicks before the thread waits again (given while it reports its first run): one run.
    afterRun = [&](size_t run) {
        if (run == 1) {
            thread.kick();
            thread.kick();
        }
    };
    EXPECT_FALSE(thread.running());
    thread.start();
    thread.start();  // once is enough
    EXPECT_TRUE(thread.running());
    ASSERT_TRUE(waitFor([&] { return results.size() == 2; }));
    EXPECT_EQ(mailsSent, 1);  // an unlinked PC still sends its mail
    EXPECT_FALSE(results[0].failed);
    EXPECT_EQ(results[0].changes, 0);

    // Kicks during a run: one more run after it.
    {
        std::lock_guard lock(mutex);
        holdMail = true;
    }
    owe();
    thread.kick();
    ASSERT_TRUE(waitFor([&] { return mailsStarted == 2; }));
    for (int i = 0; i < 5; ++i) thread.kick();
    release();
    ASSERT_TRUE(waitFor([&] { return results.size() == 4; }));
    std::this_thread::sleep_for(200ms);  // nothing more comes
    EXPECT_EQ(runs(), 4u);
}

TEST_F(CalSyncThreadTest, StoppingIsPromptWhenIdleAndWaitsForTheRunUnderWay) {
    CalSyncThread idle(*store, callbacks());  // the program's 120 s wait and 2 s pause
    idle.stop();                              // never started: nothing to wait for
    idle.start();
    ASSERT_TRUE(waitFor([&] { return results.size() == 1; }));
    auto before = Clock::now();
    idle.stop();
    EXPECT_LT(Clock::now() - before, 1500ms);  // neither the pause nor the wait is waited out
    EXPECT_FALSE(idle.running());
    idle.start();  // a fresh thread, with a run at once
    ASSERT_TRUE(waitFor([&] { return results.size() == 2; }));
    idle.stop();

    // A run under way is finished first.
    owe();
    {
        std::lock_guard lock(mutex);
        holdMail = true;
    }
    CalSyncThread busy(*store, callbacks(), {.period = 120s, .pause = 10ms});
    busy.start();
    ASSERT_TRUE(waitFor([&] { return mailsStarted == 1; }));
    auto stopped = std::async(std::launch::async, [&] { busy.stop(); });
    EXPECT_EQ(stopped.wait_for(100ms), std::future_status::timeout);
    release();
    EXPECT_EQ(stopped.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(runs(), 3u);
    EXPECT_EQ(mailsSent, 1);
}

TEST_F(CalSyncThreadTest, ARunThatFailsSaysWhy) {
    auto given = callbacks();
    given.context = []() -> CalEnv { throw Error("DB error: disk I/O error"); };
    CalSyncThread thread(*store, given, {.period = 120s, .pause = 10ms});
    thread.start();
    ASSERT_TRUE(waitFor([&] { return results.size() == 1; }));
    EXPECT_TRUE(results[0].failed);
    EXPECT_EQ(results[0].error, "DB error: disk I/O error");
    thread.kick();
    ASSERT_TRUE(waitFor([&] { return results.size() == 2; }));  // the thread carries on
}

}  // namespace
}  // namespace kivo
