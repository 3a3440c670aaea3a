// The tasks view's list: read again on opening and whenever the calendar's data moved on.

#include <exception>

#include "app/app.h"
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

}  // namespace kivo
