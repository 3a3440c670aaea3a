// What the tasks view does with tasks: one added from the quick-add field (all day today under the Today
// filter, else without a date), one marked done or not done, and the editor opened on a new one.

#include <exception>

#include "app/app.h"
#include "calendar/cal_save.h"
#include "calendar/calendar_clock.h"
#include "calendar/calendar_days.h"
#include "calendar/task_state.h"
#include "calendar/tasks.h"
#include "core/text.h"
#include "platform/keys.h"
#include "ui/wide_text.h"

namespace kivo {

void App::quickAddTask() {
    const std::string title = trim(toUtf8(quickAdd.text), " \t\r\n");
    if (title.empty()) return;
    CalEvent task;
    task.kind = "task";
    task.title = title;
    if (taskFilter == kTasksToday) {
        task.allDay = true;
        task.start = localDateAsUtc(calendarNow());
    }
    try {
        saveCalEvent(calEnv(false), task, false);
    } catch (const std::exception& e) {
        // The text stays for another try.
        toast(toWide(e.what()), true);
        return;
    }
    quickAdd.setText({});
    kickCalSync();
    calendarChanged();
    reloadTasks();
}

void App::quickAddKey(int key) {
    if (key == kKeyEnter) {
        quickAddTask();
    } else if (key == kKeyEscape) {
        quickAdd.setText({});
        focusField(nullptr);
    }
}

void App::markTaskDone(const std::string& sid, bool done) {
    CalEvent task;
    try {
        task = setTaskDone(db, sid, done);
    } catch (const std::exception& e) {
        toast(toWide(e.what()), true);
        return;
    }
    kickCalSync();
    calendarChanged();
    reloadTasks();
    if (done) toast(u"Done: " + toWide(task.title), false);
}

void App::newTask() {
    if (taskFilter != kTasksToday) {
        openTaskEditor("", nullptr, false);
        return;
    }
    CalEvent task;
    task.kind = "task";
    task.allDay = true;
    task.start = localDateAsUtc(calendarNow());
    task.end = task.start + 86400;
    openTaskEditor("", &task, false);
}

}  // namespace kivo
