// A task's group by its due date around local midnight, on ordinary days and on both days the clocks
// change, in two zones; and the tasks view's stored filter.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <string>

#include "calendar/task_state.h"
#include "tests/support/scoped_tz.h"

namespace kivo {
namespace {

// Epoch seconds of a wall-clock time in the zone $TZ names at the call. mktime carries fields that
// run over, so a day one past the end of the month is valid here.
int64_t local(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // -1 makes mktime work out whether summer time applies at that moment; a fixed 0 or 1 would
    // put the result an hour off for part of the year.
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm));
}

// timegm ignores $TZ: an all-day task stores its date as midnight UTC, and taskDueState has to
// match that date with the local day.
int64_t utcDate(int year, int month, int day) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    return static_cast<int64_t>(timegm(&tm));
}

CalEvent task(int64_t start, bool allDay) {
    CalEvent t;
    t.start = start;
    t.allDay = allDay;
    return t;
}

TEST(TaskState, AroundMidnightOnOrdinaryAndClockChangeDays) {
    struct Day {
        const char* zone;
        int year, month, day;
    } days[] = {
        {"America/New_York", 2026, 6, 10}, {"America/New_York", 2026, 3, 8},
        {"America/New_York", 2026, 11, 1}, {"Europe/Berlin", 2026, 6, 10},
        {"Europe/Berlin", 2026, 3, 29},    {"Europe/Berlin", 2026, 10, 25},
    };
    for (const Day& d : days) {
        // Must be in place before the calls to local() below, since mktime reads the zone from the
        // environment.
        test::ScopedTz zone(d.zone);
        SCOPED_TRACE(std::string(d.zone) + " " + std::to_string(d.month) + "/" + std::to_string(d.day));
        const CalEvent at23 = task(local(d.year, d.month, d.day, 23, 0, 0), false);
        EXPECT_EQ(taskDueState(at23, local(d.year, d.month, d.day, 22, 0, 0)), kTasksToday);
        EXPECT_EQ(taskDueState(at23, at23.start), kTasksToday);
        // The due second itself still counts as today; a timed task turns overdue one second
        // later, without waiting for midnight.
        EXPECT_EQ(taskDueState(at23, at23.start + 1), kTasksOverdue);
        // Earlier in the day, before the clocks changed: due later today.
        EXPECT_EQ(taskDueState(at23, local(d.year, d.month, d.day, 0, 0, 0)), kTasksToday);
        // One second before local midnight is the previous day. New York's 2026-03-08 has 23
        // hours, so 23:00 comes 22 hours after midnight, and counting back a fixed number of
        // seconds would miss the boundary.
        EXPECT_EQ(taskDueState(at23, local(d.year, d.month, d.day, 0, 0, 0) - 1), kTasksUpcoming);

        // An all-day task is due today until local midnight, then overdue, never before.
        const CalEvent allDay = task(utcDate(d.year, d.month, d.day), true);
        // Asked of the calendar, not reckoned as midnight + 86400: with a 25-hour day such as New
        // York's 2026-11-01 that sum would land at 23:00 the same evening.
        const int64_t nextMidnight = local(d.year, d.month, d.day + 1, 0, 0, 0);
        EXPECT_EQ(taskDueState(allDay, local(d.year, d.month, d.day, 0, 0, 0)), kTasksToday);
        EXPECT_EQ(taskDueState(allDay, local(d.year, d.month, d.day, 12, 0, 0)), kTasksToday);
        EXPECT_EQ(taskDueState(allDay, nextMidnight - 1), kTasksToday);
        EXPECT_EQ(taskDueState(allDay, nextMidnight), kTasksOverdue);
        EXPECT_EQ(taskDueState(allDay, local(d.year, d.month, d.day, 0, 0, 0) - 1), kTasksUpcoming);

        // A timed task just after midnight is upcoming the evening before.
        const CalEvent early = task(nextMidnight + 1800, false);
        EXPECT_EQ(taskDueState(early, nextMidnight - 1), kTasksUpcoming);
        EXPECT_EQ(taskDueState(early, nextMidnight), kTasksToday);
    }
}

TEST(TaskState, GroupsAndStoredFilter) {
    CalEvent done = task(0, false);
    done.done = 1700000000;
    // A done time outranks the date: this task has no due date either, yet it is grouped as done.
    EXPECT_EQ(taskState(done, 1700000000), kTasksDone);
    EXPECT_EQ(taskState(task(0, false), 1700000000), kTasksNoDate);
    EXPECT_EQ(taskState(task(-5, false), 1700000000), kTasksNoDate);
    EXPECT_EQ(taskState(task(1700000000 - 60, false), 1700000000), kTasksOverdue);

    // A whole number is clamped to the range of filters, so "9" gives the last one and "-3" the
    // first, even when it is too long for an integer. Anything else, including a leading blank or
    // trailing letters, falls back to kTasksToDo.
    struct Case {
        std::string stored;
        TaskFilter filter;
    } cases[] = {{"0", kTasksToDo},
                 {"3", kTasksUpcoming},
                 {"5", kTasksDone},
                 {"9", kTasksDone},
                 {"-3", kTasksToDo},
                 {"text", kTasksToDo},
                 {"", kTasksToDo},
                 {"2x", kTasksToDo},
                 {" 2", kTasksToDo},
                 {"99999999999999999999999", kTasksDone},
                 {"-99999999999999999999999", kTasksToDo}};
    for (const Case& c : cases) EXPECT_EQ(storedTaskFilter(c.stored), c.filter) << c.stored;
}

}  // namespace
}  // namespace kivo
