// The views as the main window's keys, rail and frame use them: opening and leaving the tasks view (one
// view at a time), which view comes back after an unlock, with the calendar's layout, and the wheel over
// the open view. The calendar, tasks and notes views themselves live in views/.

#include <algorithm>
#include <string>

#include "app/app.h"
#include "calendar/task_state.h"
#include "core/text.h"
#include "store/store.h"

namespace kivo {

void App::openTasks() {
    if (locked) return;
    if (sheet != kSheetNone) closeSheet();
    if (notesOpen) closeNotes();
    if (calOpen) closeCalendar();
    if (!tasksOpen) {
        tasksOpen = true;
        db.setSetting("ui_tasks", "1");
        taskListScroll = 0;
        // Tasks changed on other devices arrive soon.
        kickCalSync();
    }
    taskFilter = storedTaskFilter(db.getSetting("tasks.filter", "0"));
    reloadTasks();
    focusField(nullptr);
    invalidate();
}

void App::closeTasks() {
    tasksOpen = false;
    db.setSetting("ui_tasks", "0");
    focusField(nullptr);
    invalidate();
}

void App::restoreView() {
    // The calendar's layout: a plain decimal number, anything else the month.
    uint64_t view = 0;
    if (!parseUint(db.getSetting("cal.view", "0"), view)) view = 0;
    calView = static_cast<int>(std::min<uint64_t>(view, 3));
    if (db.getSetting("ui_notes", "0") == "1")
        openNotes(-1);
    else if (db.getSetting("ui_cal", "0") == "1")
        showCalendarAt(0, -1);
    else if (db.getSetting("ui_tasks", "0") == "1")
        openTasks();
}

bool App::wheelInView(float x, float y, float delta) {
    if (notesOpen) return notesWheel(x, y, delta);
    if (calOpen) return calendarWheel(x, y, delta);
    return tasksOpen && tasksWheel(x, y, delta);
}

}  // namespace kivo
