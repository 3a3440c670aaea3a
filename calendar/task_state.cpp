// Grouping tasks by their due dates in the PC's local days.

#include "calendar/task_state.h"

#include <algorithm>
#include <charconv>

#include "calendar/calendar_days.h"

namespace kivo {

TaskFilter taskDueState(const CalEvent& task, int64_t now) {
    const int64_t today = localDayStart(now);
    // An all-day task is due on its date here; a timed one on the local day of its time.
    const int64_t due = task.allDay ? utcDateAsLocal(task.start) : localDayStart(task.start);
    const bool overdue = task.allDay ? due < today : task.start < now;
    if (overdue) return kTasksOverdue;
    return due == today ? kTasksToday : kTasksUpcoming;
}

TaskFilter taskState(const CalEvent& task, int64_t now) {
    if (task.done != 0) return kTasksDone;
    if (task.start <= 0) return kTasksNoDate;
    return taskDueState(task, now);
}

TaskFilter storedTaskFilter(std::string_view text) {
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error == std::errc::result_out_of_range && stop == end)
        value = text.front() == '-' ? 0 : kTasksDone;
    else if (error != std::errc() || stop != end)
        return kTasksToDo;
    return static_cast<TaskFilter>(std::clamp<long long>(value, kTasksToDo, kTasksDone));
}

}  // namespace kivo
