// The tasks view opens with its remembered filter, held to the filters there are, and reads its list.

#include "calendar/task_state.h"
#include "store/store.h"
#include "tests/views/notes_fixture.h"

namespace kivo::test {
namespace {

using TasksViewTest = NotesTest;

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

}  // namespace
}  // namespace kivo::test
