/*
 * Lists the store's tasks in display order and marks one done, with `done` as 0 for an open task
 * or else the second it was finished, so one field gives the state, the age limit and the order of
 * finished tasks.
 */
#include "calendar/tasks.h"

#include <algorithm>
#include "calendar/calendar_clock.h"
#include "core/error.h"
#include "store/store.h"

namespace kivo {

std::vector<CalEvent> listTasks(Store& store, int days) {
    const int64_t now = calendarNow();
    std::vector<CalEvent> tasks;
    for (CalEvent& e : store.events(false)) {
        if (e.kind != "task") continue;
        // With `days` at 7, a task done exactly 604800 seconds ago is already left out.
        if (e.done == 0 || now - int64_t(days) * 86400 < e.done) tasks.push_back(std::move(e));
    }
    std::stable_sort(tasks.begin(), tasks.end(), taskOrder);
    return tasks;
}

bool taskOrder(const CalEvent& x, const CalEvent& y) {
    const bool xDone = x.done > 0, yDone = y.done > 0;
    if (xDone != yDone) return !xDone;
    if (xDone) return x.done > y.done;
    const bool xDue = x.start != 0, yDue = y.start != 0;
    if (xDue != yDue) return xDue;
    if (xDue && x.start != y.start) return x.start < y.start;
    return x.created < y.created;
}

CalEvent setTaskDone(Store& store, const std::string& sid, bool done) {
    std::optional<CalEvent> task = store.event(sid);
    if (!task || task->deleted || task->kind != "task")
        throw Error("That task is gone (deleted on another device?)");
    task->done = done ? calendarNow() : 0;
    store.saveEvent(*task);
    // Read again, so the caller gets the task as the store now holds it.
    std::optional<CalEvent> again = store.event(sid);
    if (!again) throw Error("That task is gone (deleted on another device?)");
    return *again;
}

}  // namespace kivo
