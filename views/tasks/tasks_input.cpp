// The tasks view's clicks, keys and wheel: what each of its regions does (and the task rows and check
// rings the calendar draws), the keys no field took, and the list's scrolling.

#include <algorithm>

#include "app/app.h"
#include "calendar/task_state.h"
#include "platform/keys.h"
#include "store/store.h"

namespace kivo {

namespace {

// One notch of the wheel over the list.
constexpr float kTasksWheelStep = 105;

}  // namespace

bool App::tasksClick(const HotRect& hot) {
    switch (hot.kind) {
        case kHotRailTasks:
            if (tasksOpen)
                closeTasks();
            else
                openTasks();
            return true;
        case kHotTasksBack:
            closeTasks();
            return true;
        case kHotNewTask:
            newTask();
            return true;
        case kHotTaskFilter:
            taskFilter = std::clamp(hot.index, int(kTasksToDo), int(kTasksDone));
            db.setSetting("tasks.filter", std::to_string(taskFilter));
            taskListScroll = 0;
            // Done has no quick-add field to type into.
            if (taskFilter == kTasksDone && focusedField == &quickAdd) focusField(nullptr);
            invalidate();
            return true;
        case kHotTaskRow:
            openTaskEditor(hot.key, nullptr, false);
            return true;
        case kHotTaskCheck:
            markTaskDone(hot.key, hot.index == 0);
            return true;
        case kHotItemMail:
            // A task's or event's linked email; nothing when the item went meanwhile.
            if (const std::optional<CalEvent> item = db.event(hot.key)) openLinkedMail(item->mail);
            return true;
        default:
            return false;
    }
}

void App::tasksKey(int key, bool ctrl) {
    if (ctrl) {
        if (!viewCtrlKey(key) && key == 'N') clickKind(kHotNewTask);
        return;
    }
    switch (key) {
        case kKeyF1:
            showShortcuts();
            swallowChar = true;
            break;
        case 'N':
        case 'C':
            clickKind(kHotNewTask);
            swallowChar = true;
            break;
        case kKeyEnter:
        case 'A':
            if (taskFilter != kTasksDone) focusField(&quickAdd);
            swallowChar = true;
            break;
        case kKeyEscape:
            closeTasks();
            break;
        default:
            break;
    }
    invalidate();
}

bool App::tasksWheel(float x, float y, float delta) {
    if (!tasksRect.contains(x, y)) return false;
    const float most = std::max(0.0f, tasksHeight - tasksRect.height);
    taskListScroll = std::clamp(taskListScroll + delta / -120 * kTasksWheelStep, 0.0f, most);
    return true;
}

}  // namespace kivo
