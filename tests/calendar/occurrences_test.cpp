// Occurrences of stored events and tasks in a window, with moved, cancelled and declined single instances,
// cross-checked with recurring_ical_events on the same events written by our writer; and due reminders.

#include "calendar/occurrences.h"

#include <gtest/gtest.h>

#include <map>

#include "calendar/ics_writer.h"
#include "calendar/recurrence.h"
#include "core/activity_log.h"
#include "core/date_time.h"
#include "store/store.h"
#include "tests/calendar/oracle.h"

namespace kivo {
namespace {

class OccurrencesTest : public ::testing::Test {
protected:
    OccurrencesTest() {
        setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
        store = std::make_unique<Store>(dir.file("kivo.sqlite"));
    }

    CalEvent save(CalEvent e) {
        store->saveEvent(e);
        return e;
    }
    static CalEvent timed(int64_t start, int64_t length, const std::string& title = "x") {
        CalEvent e;
        e.title = title;
        e.start = start;
        e.end = start + length;
        e.tz = "UTC";
        return e;
    }
    std::vector<std::string> titles(int64_t from, int64_t to) {
        std::vector<std::string> out;
        for (const Occurrence& o : listOccurrences(*store, from, to))
            out.push_back(o.title + "@" + std::to_string(o.start));
        return out;
    }
    // What recurring_ical_events lists for the stored events, written as one calendar object by our writer.
    std::vector<std::string> peerTitles(int64_t from, int64_t to) {
        std::vector<std::string> parts;
        for (const CalEvent& e : store->events(false)) {
            IcsEvent i;
            i.uid = e.uid;
            i.rid = e.rid;
            i.summary = e.title;
            i.start = e.start;
            i.end = e.end;
            i.tz = e.tz;
            i.rrule = e.rrule;
            i.exdates = e.exdates;
            i.status = e.status;
            parts.push_back(writeVevent(i, "PUBLISH"));
        }
        const std::string text =
            std::to_string(from) + " " + std::to_string(to) + "\n" + wrapVcalendar("PUBLISH", parts);
        std::vector<std::string> out;
        for (const std::string& line : test::oracleLines("occurrences_read.py", text)) {
            const std::string start = line.substr(0, line.find(' '));
            const std::string uid = line.substr(line.rfind(' ') + 1);
            // The override that starts there, else the series.
            std::string title;
            for (const CalEvent& e : store->events(false)) {
                if (e.uid != uid) continue;
                if (e.rid > 0 && e.start == std::stoll(start)) title = e.title;
                if (e.rid == 0 && title.empty()) title = e.title;
            }
            out.push_back(title + "@" + start);
        }
        return out;
    }

    test::TempDir dir;
    std::unique_ptr<Store> store;
    test::ScopedTz tz{"UTC"};
    const int64_t monday = toUnixTime(2024, 3, 4, 10, 0, 0);
};

TEST_F(OccurrencesTest, SingleEventsAndWindowEdges) {
    const CalEvent e = save(timed(monday, 3600, "one"));
    EXPECT_TRUE(titles(monday + 3600, monday + 7200).empty());
    EXPECT_EQ(titles(monday + 3540, monday + 3600).size(), 1u);
    save(timed(monday + 86400, 0, "zero"));
    EXPECT_EQ(titles(monday + 86400, monday + 86401),
              std::vector<std::string>{"zero@" + std::to_string(monday + 86400)});
    const auto list = listOccurrences(*store, 0, monday + 86400);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].rid, monday);
    EXPECT_EQ(list[0].sid, e.sid);
    EXPECT_FALSE(list[0].isRecurring);
    // Equal starts: the shorter first.
    save(timed(monday + 7 * 86400, 7200, "long"));
    save(timed(monday + 7 * 86400, 600, "short"));
    const auto both = listOccurrences(*store, monday + 7 * 86400, monday + 8 * 86400);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].title, "short");
}

TEST_F(OccurrencesTest, MovedCancelledDeclinedAndLoneOverrides) {
    CalEvent series = timed(monday, 3600, "weekly");
    series.rrule = "FREQ=WEEKLY;COUNT=4";
    series = save(series);
    CalEvent moved = timed(monday + 8 * 86400, 3600, "moved");  // the second Monday, moved to Tuesday
    moved.uid = series.uid;
    moved.rid = monday + 7 * 86400;
    moved = save(moved);
    const int64_t from = monday - 86400, to = monday + 40 * 86400;
    const std::vector<std::string> expected = {
        "weekly@" + std::to_string(monday), "moved@" + std::to_string(monday + 8 * 86400),
        "weekly@" + std::to_string(monday + 14 * 86400), "weekly@" + std::to_string(monday + 21 * 86400)};
    EXPECT_EQ(titles(from, to), expected);
    EXPECT_EQ(peerTitles(from, to), expected);
    EXPECT_TRUE(listOccurrences(*store, from, to)[1].isRecurring);
    EXPECT_EQ(listOccurrences(*store, from, to)[1].rid, monday + 7 * 86400);

    // A cancelled override neither shows nor hides: the instance is back at its series time.
    moved.status = "cancelled";
    store->saveEvent(moved);
    EXPECT_EQ(titles(from, to)[1], "weekly@" + std::to_string(monday + 7 * 86400));

    // A declined series shows only its overrides that are not declined.
    moved.status = "confirmed";
    store->saveEvent(moved);
    series.myStatus = "declined";
    store->saveEvent(series);
    EXPECT_EQ(titles(from, to), std::vector<std::string>{"moved@" + std::to_string(monday + 8 * 86400)});
    moved.myStatus = "declined";
    store->saveEvent(moved);
    EXPECT_TRUE(titles(from, to).empty());

    // A cancelled series takes its overrides with it.
    moved.myStatus.clear();
    store->saveEvent(moved);
    series.myStatus.clear();
    series.status = "cancelled";
    store->saveEvent(series);
    EXPECT_TRUE(titles(from, to).empty());

    // An override whose series is not stored shows by itself (recurring_ical_events agrees).
    CalEvent lone = timed(monday + 2 * 86400, 1800, "lone");
    lone.uid = "elsewhere@example.org";
    lone.rid = monday + 86400;
    save(lone);
    EXPECT_EQ(titles(monday, monday + 3 * 86400),
              std::vector<std::string>{"lone@" + std::to_string(monday + 2 * 86400)});
}

// However many events are stored, one listing holds at most 100,000 occurrences: the series that reaches the
// cap is cut there, the ones after it are left out, and the log says so.
TEST_F(OccurrencesTest, AListingIsBounded) {
    std::vector<CalEvent> events;
    for (int i = 0; i < 100; ++i) {
        CalEvent e = timed(monday + i * 60, 60, "daily " + std::to_string(i));
        e.sid = "s" + std::to_string(i);
        e.rrule = "FREQ=DAILY";
        events.push_back(e);
    }
    const std::vector<Occurrence> list = listOccurrences(events, monday, monday + 3000LL * 86400);
    ASSERT_EQ(list.size(), kMostOccurrences);
    std::map<std::string, size_t> perSeries;
    for (const Occurrence& o : list) ++perSeries[o.title];
    EXPECT_EQ(perSeries["daily 65"], kMaxRecurrenceStarts);
    EXPECT_EQ(perSeries["daily 66"], kMostOccurrences - 66 * kMaxRecurrenceStarts);
    EXPECT_EQ(perSeries.count("daily 67"), 0u);
    EXPECT_NE(recentEvents().back().msg.find("\"daily 66\" (s66)"), std::string::npos);
}

TEST_F(OccurrencesTest, RemindersFallDueInTheirWindow) {
    CalEvent e = timed(monday, 3600, "meeting");
    e.alarms = {15, 0};
    e = save(e);
    const int64_t t15 = monday - 900;
    // The window's start is not due, its end is.
    EXPECT_TRUE(dueReminders(*store, t15, t15 + 60).empty());
    auto due = dueReminders(*store, t15 - 60, t15);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].key, e.sid + ":" + std::to_string(monday) + ":15");
    EXPECT_EQ(due[0].minutes, 15);
    EXPECT_EQ(dueReminders(*store, t15 - 60, monday).size(), 2u);

    // Done tasks and items without alarms remind of nothing.
    CalEvent task = timed(monday + 86400, 0, "task");
    task.kind = "task";
    task.alarms = {0};
    task.done = 5;
    save(task);
    save(timed(monday + 86400, 60, "quiet"));
    EXPECT_TRUE(dueReminders(*store, monday + 86400 - 60, monday + 86400 + 60).empty());
}

TEST_F(OccurrencesTest, AllDayRemindersAtNineLocal) {
    test::ScopedTz plusTwo("Africa/Johannesburg");  // UTC+2 all year
    CalEvent day;
    day.title = "holiday";
    day.allDay = true;
    day.start = toUnixTime(2024, 5, 10, 0, 0, 0);
    day.end = day.start + 86400;
    day.alarms = {0, 1440};
    save(day);
    const int64_t nine = toUnixTime(2024, 5, 10, 7, 0, 0);
    auto due = dueReminders(*store, nine - 1, nine);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].minutes, 0);
    EXPECT_TRUE(due[0].allDay);
    due = dueReminders(*store, nine - 86400 - 1, nine - 86400);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].minutes, 1440);
}

}  // namespace
}  // namespace kivo
