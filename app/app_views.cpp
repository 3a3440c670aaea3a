// The tasks view as the main window's keys, rail and frame use it: opening and leaving it (one view at a
// time), its rail button and a plain body until the view draws its own; which view comes back after an
// unlock, with the calendar's layout; and the column (title and rail) and content area every view draws.
// The calendar and notes views live in views/.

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

bool App::tasksClick(const HotRect& hot) {
    if (hot.kind == kHotItemMail) {
        // A task's or event's linked email; nothing when the item went meanwhile.
        if (const std::optional<CalEvent> item = db.event(hot.key)) openLinkedMail(item->mail);
        return true;
    }
    if (hot.kind != kHotRailTasks) return false;
    if (tasksOpen)
        closeTasks();
    else
        openTasks();
    return true;
}

bool App::wheelInView(float x, float y, float delta) {
    if (notesOpen) return notesWheel(x, y, delta);
    if (calOpen) return calendarWheel(x, y, delta);
    // Nothing of the tasks view's plain body scrolls.
    return false;
}

void App::drawViewColumn(Rect r, const std::u16string& title, int section) {
    const Theme& t = theme();
    const float x = r.x, w = r.width, h = r.height;
    const float left = x + 18, innerW = w - 36;
    canvas.fillRect(r, t[Role::sidebar]);
    if (t.id != "grey") canvas.line(x + w - 0.5f, 0, x + w - 0.5f, h, t[Role::sidebarLine], 1);
    canvas.drawText(title, {left, 24, innerW, 32}, headFont(20, 700, t.capsTitles), t[Role::sidebarText],
                    kAlignLeft, true, true, false);
    canvas.line(x, h - 55.5f, x + w, h - 55.5f, t[Role::sidebarLine], 1);
    drawRail(left, h - 56, innerW, section);
}

void App::drawViewArea(Rect r) {
    const Theme& t = theme();
    if (t.id == "grey") {
        // The grey theme's content sits on a rounded panel, as the mail view's reading pane does.
        canvas.pushClip(r);
        canvas.fillRound({r.x - 20, r.y, r.width + 10, r.height + 20}, 14, t[Role::background]);
        canvas.popClip();
    } else {
        canvas.fillRect(r, t[Role::background]);
    }
}

void App::drawTasksBar(Rect r) {
    drawViewColumn(r, u"Tasks", 3);
}

void App::drawTaskList(Rect r) {
    drawViewArea(r);
}

}  // namespace kivo
