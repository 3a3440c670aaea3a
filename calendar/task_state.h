#pragma once
// The tasks view's grouping of a task by its due date, and its filter as the setting "tasks.filter" keeps
// it.

#include <cstdint>
#include <string_view>

#include "core/cal_event.h"

namespace kivo {

// Which tasks the tasks view lists.
enum TaskFilter : int {
    kTasksToDo = 0,
    kTasksOverdue = 1,
    kTasksToday = 2,
    kTasksUpcoming = 3,
    kTasksNoDate = 4,
    kTasksDone = 5,
};

// For a task with a due date, at `now`: overdue (a timed task past its time, an all-day task past its
// day), due today, or upcoming.
TaskFilter taskDueState(const CalEvent& task, int64_t now);
// The group of any task: done, no date, else by its due date.
TaskFilter taskState(const CalEvent& task, int64_t now);
// The stored filter: a decimal number held to To do .. Done; anything else To do.
TaskFilter storedTaskFilter(std::string_view text);

}  // namespace kivo
