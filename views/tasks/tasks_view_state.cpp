// The tasks view's list: read again on opening and whenever the calendar's data moved on, and its tasks
// by state.

#include <exception>

#include "app/app.h"
#include "calendar/calendar_clock.h"
#include "calendar/task_state.h"
#include "calendar/tasks.h"
#include "ui/wide_text.h"

namespace kivo {

namespace {

// Done tasks stay listed this many days.
constexpr int kDoneTaskDays = 60;

}  // namespace

uint64_t App::reloadTasks() {
    try {
        taskList = listTasks(db, kDoneTaskDays);
    } catch (const std::exception& e) {
        // The previous list stays on screen.
        toast(toWide(e.what()), true);
    }
    // A failed read is not tried again until the calendar's data changes.
    taskListTick = calendarTick;
    return taskListTick;
}

std::vector<const CalEvent*> App::tasksInState(int state) const {
    const int64_t now = calendarNow();
    std::vector<const CalEvent*> out;
    for (const CalEvent& task : taskList)
        if (state == 0 ? task.done == 0 : taskState(task, now) == state) out.push_back(&task);
    return out;
}

}  // namespace kivo
