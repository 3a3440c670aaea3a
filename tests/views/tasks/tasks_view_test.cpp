// The tasks view on a headless main window painting into a picture, over the seeded calendar at its fixed
// "now" in Berlin: the remembered filter, quick add, the groups with their counts and badges, ticking tasks
// done and not done through their rings, scrolling a thousand tasks, and the view's keys.

#include <string>
#include <vector>

#include "calendar/calendar_clock.h"
#include "calendar/calendar_days.h"
#include "calendar/civil_time.h"
#include "calendar/task_state.h"
#include "platform/keys.h"
#include "store/store.h"
#include "tests/views/calendar/seeded_calendar.h"
#include "tests/views/notes/notes_fixture.h"
#include "views/calendar/cal_texts.h"

namespace kivo::test {
namespace {

class TasksViewTest : public NotesTest {
protected:
    App& tasksView(int filter) {
        store().setSetting("tasks.filter", std::to_string(filter));
        App& a = unlocked();
        a.openTasks();
        paint();
        return a;
    }
    void clickOn(const HotRect& h) {
        const float x = h.rect.x + h.rect.width / 2, y = h.rect.y + h.rect.height / 2;
        app->trackMouse(x, y);
        app->onMouseDown(x, y, false);
        app->onMouseUp(x, y);
        paint();
    }
    // The region of `kind` whose key is the sid of the task titled so.
    HotRect regionOf(int kind, const std::string& title) {
        for (const HotRect& h : hotsOf(kind))
            if (const auto e = store().event(h.key); e && e->title == title) return h;
        ADD_FAILURE() << "no region for " << title;
        return {};
    }
    std::vector<std::string> rowTitles() {
        std::vector<std::string> out;
        for (const HotRect& h : hotsOf(kHotTaskRow)) out.push_back(store().event(h.key)->title);
        return out;
    }
    CalEvent task(const std::string& title, int64_t due, bool allDay) {
        CalEvent t = seededItem(title, due, allDay ? due + 86400 : due, allDay);
        t.kind = "task";
        return t;
    }

    SeededTime seeded;
};

TEST_F(TasksViewTest, OpensWithTheRememberedFilter) {
    App& a = unlocked();
    struct Case {
        const char* stored;
        int filter;
    } cases[] = {{"3", kTasksUpcoming}, {"9", kTasksDone}, {"-3", kTasksToDo}, {"soon", kTasksToDo}};
    for (const Case& c : cases) {
        store().setSetting("tasks.filter", c.stored);
        a.closeTasks();
        a.openTasks();
        EXPECT_TRUE(a.tasksOpen);
        EXPECT_EQ(a.taskFilter, c.filter) << c.stored;
    }
    EXPECT_EQ(store().getSetting("ui_tasks", ""), "1");

    // Opened again while open: the scroll stays, the filter is read again and the list reloaded.
    a.taskListScroll = 120;
    a.calendarTick = 7;
    store().setSetting("tasks.filter", "4");
    a.openTasks();
    EXPECT_EQ(a.taskListScroll, 120);
    EXPECT_EQ(a.taskFilter, kTasksNoDate);
    EXPECT_EQ(a.taskListTick, 7u);
    // Opening notes closes the tasks; opening tasks closes the notes.
    a.openNotes(-1);
    EXPECT_FALSE(a.tasksOpen);
    a.openTasks();
    EXPECT_FALSE(a.notesOpen);
    a.closeTasks();
    a.openTasks();
    EXPECT_EQ(a.taskListScroll, 0);
}

TEST_F(TasksViewTest, QuickAddMakesATaskForTodayOnlyUnderToday) {
    const int64_t today = localDateAsUtc(seededNow());
    struct Case {
        int filter;
        std::u16string typed;
        const char* title;  // null: nothing is added
        int64_t start;
    } cases[] = {{kTasksToday, u"Buy milk", "Buy milk", today},
                 {kTasksUpcoming, u"Buy milk", "Buy milk", 0},
                 {kTasksToDo, u"  Call the plumber\t", "Call the plumber", 0},
                 {kTasksOverdue, u"Renew passport", "Renew passport", 0},
                 {kTasksToday, u"   \t ", nullptr, 0},
                 {kTasksNoDate, u"", nullptr, 0}};
    App& a = tasksView(kTasksToDo);
    // A puts the focus in the field without typing itself; Enter adds.
    key('A');
    type(u"a");
    ASSERT_EQ(a.focusedField, &a.quickAdd);
    EXPECT_TRUE(a.quickAdd.text.empty());
    for (const Case& c : cases) {
        a.taskFilter = c.filter;
        paint();
        const size_t before = a.taskList.size();
        a.quickAdd.setText(c.typed);
        key(kKeyEnter);
        if (!c.title) {
            EXPECT_EQ(a.taskList.size(), before) << int(c.filter);
            continue;
        }
        ASSERT_EQ(a.taskList.size(), before + 1) << c.title;
        const CalEvent* added = nullptr;
        for (const CalEvent& e : a.taskList)
            if (e.title == c.title && e.created >= (added ? added->created : 0)) added = &e;
        ASSERT_NE(added, nullptr) << c.title;
        EXPECT_EQ(added->start, c.start) << c.title;
        EXPECT_EQ(added->allDay, c.start != 0) << c.title;
        if (c.start) {
            EXPECT_EQ(added->end, c.start + 86400);
        }
        EXPECT_EQ(taskState(*added, seededNow()), c.start ? kTasksToday : kTasksNoDate) << c.title;
        // The field is emptied and keeps the focus.
        EXPECT_TRUE(a.quickAdd.text.empty());
        EXPECT_EQ(a.focusedField, &a.quickAdd);
        EXPECT_TRUE(a.toastText.empty());
    }
    // Esc empties the field and leaves it; Esc again leaves the view.
    a.quickAdd.setText(u"half typed");
    key(kKeyEscape);
    EXPECT_TRUE(a.quickAdd.text.empty());
    EXPECT_EQ(a.focusedField, nullptr);
    EXPECT_TRUE(a.tasksOpen);
    key(kKeyEscape);
    EXPECT_FALSE(a.tasksOpen);
}

TEST_F(TasksViewTest, ToDoGroupsTheTasksAndTheFiltersCountThem) {
    seedCalendar(store());
    CalEvent early = task("Water the plants", makeLocalTime(2026, 10, 14, 10, 0, 0), false);
    store().saveEvent(early);
    CalEvent undated = task("Read the manual", 0, false);
    undated.end = 0;
    undated.mail = "not json";
    undated.alarms = {10};
    store().saveEvent(undated);
    CalEvent old = task("Old chore", makeLocalTime(2026, 8, 1, 9, 0, 0), false);
    old.done = seededNow() - 60 * 86400;
    store().saveEvent(old);

    App& a = tasksView(kTasksToDo);
    // Overdue (a timed task due at 10:00 is overdue at 10:20), today (the all-day one first), upcoming,
    // no date; the done ones are left out.
    using V = std::vector<std::string>;
    EXPECT_EQ(rowTitles(), (V{"Send invoices", "Water the plants", "Buy milk", "Call the bank",
                              "Plan the trip", "Read the manual"}));
    // The first group starts under its header.
    EXPECT_FLOAT_EQ(hotsOf(kHotTaskRow).at(0).rect.y, a.tasksRect.y + 30);
    // A mail field that is not JSON still shows the link, labelled "Email", with nothing after the colon.
    const HotRect link = regionOf(kHotItemMail, "Read the manual");
    EXPECT_EQ(link.tooltip, u"Open the email: ");
    clickOn(link);
    EXPECT_FALSE(a.sheet);

    const size_t expected[] = {6, 2, 2, 1, 1, 1};
    for (int f = kTasksToDo; f <= kTasksDone; ++f)
        EXPECT_EQ(a.tasksInState(f == kTasksToDo ? 0 : f).size(), expected[f]) << f;
    // The badges: Overdue in the danger colour, the others soft; Done has none.
    const std::vector<HotRect> filters = hotsOf(kHotTaskFilter);
    ASSERT_EQ(filters.size(), 6u);
    auto badgePixel = [&](int f) {
        const Rect row = filters[size_t(f)].rect;
        return at(row.x + row.width - 14, row.y + 17);
    };
    EXPECT_TRUE(sameColour(badgePixel(kTasksOverdue), role(Role::danger)));
    EXPECT_FALSE(sameColour(badgePixel(kTasksToday), role(Role::sidebar)));
    EXPECT_TRUE(sameColour(badgePixel(kTasksDone), role(Role::sidebar)));

    // A filter shows its state alone, without headers, and is remembered.
    clickOn(filters[kTasksDone]);
    EXPECT_EQ(a.taskFilter, kTasksDone);
    EXPECT_EQ(store().getSetting("tasks.filter", ""), "5");
    EXPECT_EQ(rowTitles(), (V{"File taxes"}));  // the one done 60 days ago is gone
    EXPECT_FLOAT_EQ(hotsOf(kHotTaskRow).at(0).rect.y, a.tasksRect.y);
    EXPECT_EQ(hotsOf(kHotTaskCheck).at(0).tooltip, u"Mark not done");
    a.canvas.savePng("tasks_done_headless.png");
}

TEST_F(TasksViewTest, TheRingTicksATaskDoneAndBack) {
    seedCalendar(store());
    App& a = tasksView(kTasksToDo);
    HotRect ring = regionOf(kHotTaskCheck, "Send invoices");
    EXPECT_EQ(ring.tooltip, u"Mark done");
    // The ring takes the click over its row.
    clickOn(ring);
    EXPECT_EQ(a.toastText, u"Done: Send invoices");
    EXPECT_EQ(a.tasksInState(kTasksOverdue).size(), 0u);
    EXPECT_EQ(a.tasksInState(kTasksDone).front()->title, "Send invoices");  // newest first
    EXPECT_EQ(store().event(ring.key)->done, seededNow());

    // In Done, a filled accent ring; clicking it again puts the task back in Overdue.
    clickOn(hotsOf(kHotTaskFilter).at(kTasksDone));
    ring = regionOf(kHotTaskCheck, "Send invoices");
    EXPECT_EQ(ring.index, 1);
    EXPECT_TRUE(sameColour(at(ring.rect.x + 3, ring.rect.y + 11), role(Role::accent)));
    a.toastText.clear();
    clickOn(ring);
    EXPECT_TRUE(a.toastText.empty());
    EXPECT_EQ(a.tasksInState(kTasksOverdue).size(), 1u);
    EXPECT_EQ(store().event(ring.key)->done, 0);

    // A task deleted on another device: a warning, and the list stays as it was.
    clickOn(hotsOf(kHotTaskFilter).at(kTasksToDo));
    ring = regionOf(kHotTaskCheck, "Plan the trip");
    CalEvent gone = *store().event(ring.key);
    gone.deleted = true;
    store().saveEvent(gone);
    const size_t listed = a.taskList.size();
    clickOn(ring);
    EXPECT_EQ(a.toastText, u"That task is gone (deleted on another device?)");
    EXPECT_TRUE(a.toastWarning);
    EXPECT_EQ(a.taskList.size(), listed);
}

// "Mark done" acts at once and the next task moves up under the pointer: the second press of a double
// click leaves that one alone; a press of its own ticks it.
TEST_F(TasksViewTest, ADoubleClickOnARingTicksOneTask) {
    seedCalendar(store());
    App& a = tasksView(kTasksToDo);
    const HotRect ring = regionOf(kHotTaskCheck, "Buy milk");
    const float x = ring.rect.x + ring.rect.width / 2, y = ring.rect.y + ring.rect.height / 2;
    clickOn(ring);
    ASSERT_NE(store().event(ring.key)->done, 0);
    const HotRect* under = a.hotAt(x, y);
    ASSERT_NE(under, nullptr);
    ASSERT_EQ(under->kind, kHotTaskCheck);
    const std::string next = under->key;
    ASSERT_NE(next, ring.key);

    a.onMouseDown(x, y, true);
    a.onMouseUp(x, y);
    paint();
    EXPECT_EQ(store().event(next)->done, 0);
    a.onMouseDown(x, y, false);
    a.onMouseUp(x, y);
    EXPECT_NE(store().event(next)->done, 0);
}

TEST_F(TasksViewTest, NewTaskAndARowOpenTheEditor) {
    seedCalendar(store());
    // New task: all day today under the Today filter, else without a date; N and Ctrl+N as the button.
    struct Case {
        int filter;
        int key;
        bool ctrl;
        int64_t start;
    } cases[] = {{kTasksToday, 0, false, localDateAsUtc(seededNow())},
                 {kTasksUpcoming, 0, false, 0},
                 {kTasksToday, 'N', false, localDateAsUtc(seededNow())},
                 {kTasksToDo, 'N', true, 0}};
    for (const Case& c : cases) {
        App& a = tasksView(c.filter);
        if (c.key)
            key(c.key, c.ctrl);
        else
            clickOn(hotsOf(kHotNewTask).at(0));
        ASSERT_EQ(a.sheet, kSheetTaskEditor) << c.filter;
        EXPECT_TRUE(a.taskEd.isNew);
        EXPECT_EQ(a.taskEd.task.start, c.start) << c.filter;
        EXPECT_EQ(a.taskEd.task.allDay, c.start != 0);
        a.closeSheet();
    }
    // A row opens its task.
    App& a = tasksView(kTasksToDo);
    const HotRect row = regionOf(kHotTaskRow, "Plan the trip");
    clickOn(row);
    ASSERT_EQ(a.sheet, kSheetTaskEditor);
    EXPECT_EQ(a.taskEd.task.sid, row.key);
}

TEST_F(TasksViewTest, AThousandOverdueTasksShow999PlusAndScroll) {
    EXPECT_EQ(taskCountText(999), u"999");
    EXPECT_EQ(taskCountText(1000), u"999+");
    std::vector<CalEvent> many;
    for (int i = 0; i < 1000; ++i) {
        CalEvent t = task("Chore " + std::to_string(i), seededNow() - 3600 - 60 * i, false);
        t.sid = "chore-" + std::to_string(i);
        t.uid = t.sid;
        many.push_back(t);
    }
    store().applyServerEvents(many);
    App& a = tasksView(kTasksOverdue);
    ASSERT_EQ(a.tasksInState(kTasksOverdue).size(), 1000u);
    // The badge is as wide as "999+" with its margins.
    const Rect row = hotsOf(kHotTaskFilter).at(kTasksOverdue).rect;
    const float right = row.x + row.width - 10, middle = row.y + 17;
    const float left = right - a.canvas.measureText(u"999+", a.headFont(10.5f, 700, false)) - 14;
    EXPECT_TRUE(sameColour(at(right - 2, middle), role(Role::danger)));
    EXPECT_TRUE(sameColour(at(left + 2, middle), role(Role::danger)));
    EXPECT_FALSE(sameColour(at(left - 2, middle), role(Role::danger)));

    // Only the rows in the viewport are registered; the wheel scrolls to the end and no further.
    const size_t registered = hotsOf(kHotTaskRow).size();
    EXPECT_LT(registered, 20u);
    EXPECT_GT(a.tasksHeight, 1000 * 56.0f);
    for (int i = 0; i < 800; ++i) a.onWheel(a.tasksRect.x + 50, a.tasksRect.y + 50, -120);
    paint();
    EXPECT_FLOAT_EQ(a.taskListScroll, a.tasksHeight - a.tasksRect.height);
    EXPECT_EQ(store().event(hotsOf(kHotTaskRow).back().key)->title, "Chore 0");
    EXPECT_LE(hotsOf(kHotTaskRow).size(), registered + 1);
    a.canvas.savePng("tasks_overdue_headless.png");
    // Another filter starts at the top.
    clickOn(hotsOf(kHotTaskFilter).at(kTasksToDo));
    EXPECT_EQ(a.taskListScroll, 0);
}

}  // namespace
}  // namespace kivo::test
