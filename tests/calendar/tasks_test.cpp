// The task list's order over a mixed table, the done window, and marking tasks done.

#include "calendar/tasks.h"

#include <gtest/gtest.h>

#include <ctime>

#include "core/error.h"
#include "store/store.h"
#include "tests/support/temp_dir.h"

namespace kivo {
namespace {

class TasksTest : public ::testing::Test {
protected:
    TasksTest() {
        setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
        store = std::make_unique<Store>(dir.file("kivo.sqlite"));
    }
    // The event is returned after saveEvent has run, because callers need the sid that saving
    // gives it.
    CalEvent task(const std::string& title, int64_t due, int64_t done = 0, const std::string& kind = "task") {
        CalEvent e;
        e.title = title;
        e.kind = kind;
        e.start = due;
        e.end = due;
        e.done = done;
        store->saveEvent(e);
        return e;
    }
    std::string titles() {
        std::string out;
        for (const CalEvent& e : listTasks(*store, 60)) out += (out.empty() ? "" : ",") + e.title;
        return out;
    }

    // Declared before store, so it is created first and destroyed last: the database is closed
    // while its directory object still exists.
    test::TempDir dir;
    std::unique_ptr<Store> store;
    const int64_t now = int64_t(std::time(nullptr));
};

TEST_F(TasksTest, DisplayOrder) {
    task("tomorrow", now + 86400);
    task("nodate", 0);
    task("today", now + 3600);
    task("event", now, 0, "");
    task("capital", now, 0, "Task");
    task("done-yesterday", 0, now - 86400);
    task("done-hour", 0, now - 3600);
    task("done-long-ago", 0, now - 60 * 86400);
    // Two minutes inside the 60-day window, leaving room for the time that passes between reading
    // now and listing. The task above lies right on the edge and is left out.
    task("done-just-inside", 0, now - 60 * 86400 + 120);
    // Open tasks come first by due date, undated ones after them, then done tasks with the latest
    // first. The kind must be exactly "task", so "Task" is dropped like the plain event.
    EXPECT_EQ(titles(), "today,tomorrow,nodate,done-hour,done-yesterday,done-just-inside");
}

// Each step changes one field to isolate one rule: earlier start first, no start last, then
// earlier creation, open before done, later done time first.
TEST_F(TasksTest, OrderRules) {
    CalEvent a, b;
    a.start = 10;
    b.start = 20;
    EXPECT_TRUE(taskOrder(a, b));
    b.start = 0;
    EXPECT_TRUE(taskOrder(a, b));
    a.start = 0;
    a.created = 5;
    b.created = 6;
    EXPECT_TRUE(taskOrder(a, b));
    b.created = 5;
    // Two equal tasks must compare false both ways; std::sort requires this of its comparison.
    EXPECT_FALSE(taskOrder(a, b));
    EXPECT_FALSE(taskOrder(b, a));
    b.done = 100;
    EXPECT_TRUE(taskOrder(a, b));
    a.done = 200;
    EXPECT_TRUE(taskOrder(a, b));
}

TEST_F(TasksTest, MarkingDoneAndNotDone) {
    const CalEvent t = task("write", now + 86400);
    const CalEvent done = setTaskDone(*store, t.sid, true);
    EXPECT_GE(done.done, now);
    EXPECT_EQ(done.title, "write");
    const CalEvent open = setTaskDone(*store, t.sid, false);
    EXPECT_EQ(open.done, 0);
    EXPECT_GE(open.updated, done.updated);
    const CalEvent ev = task("meeting", now, 0, "");
    // An event that is no task and an unknown sid fail with the same message.
    for (const std::string& sid : {ev.sid, std::string("no-such-sid")}) {
        try {
            setTaskDone(*store, sid, true);
            // Reached when nothing was thrown; it records the failure without throwing, so the
            // handler below does not swallow it.
            ADD_FAILURE() << sid;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "That task is gone (deleted on another device?)");
        }
    }
}

}  // namespace
}  // namespace kivo
