#pragma once
// The task list: tasks in the order the tasks view shows them, and marking one done or not done.

#include <string>
#include <vector>

#include "core/cal_event.h"

namespace kivo {

class Store;

// Open tasks, and those marked done within the last `days` days, in display order.
std::vector<CalEvent> listTasks(Store& store, int days);
// Open before done; done ones newest first; open ones with a due date first, earlier first, then by
// creation.
bool taskOrder(const CalEvent& x, const CalEvent& y);
// Raises Error "That task is gone (deleted on another device?)" when the task no longer exists.
CalEvent setTaskDone(Store& store, const std::string& sid, bool done);

}  // namespace kivo
