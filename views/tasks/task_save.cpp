// Saving the task editor (its title, its typed due date and time, its one reminder) and deleting a task
// after asking. A task never mails anyone: it is stored, and the calendar synchronisation takes it on.

#include <exception>

#include "app/app.h"
#include "calendar/cal_save.h"
#include "calendar/calendar_clock.h"
#include "calendar/calendar_days.h"
#include "calendar/civil_time.h"
#include "calendar/system_zone.h"
#include "core/text.h"
#include "platform/message_box.h"
#include "store/store.h"
#include "ui/wide_text.h"
#include "views/editor_focus.h"
#include "views/typed_dates.h"

namespace kivo {

// Turns the editor's typed text into a CalEvent and stores it, or deletes the stored task. Saving
// works on a copy and checks the title, then the date and time; the first refusal leaves through
// fail, before anything is stored or the sheet is closed. Both paths close the sheet only after
// the store call has returned without throwing, then start the sync and refresh the calendar and
// the task list.
void App::saveTask() {
    TaskEditor& ed = taskEd;
    if (sheet != kSheetTaskEditor) return;
    auto fail = [&](std::u16string message, EditField* field) {
        refuseInEditor(*this, ed.error, std::move(message), field);
    };

    CalEvent task = ed.task;
    task.kind = "task";
    task.title = toUtf8(ed.title.text);
    task.notes = toUtf8(ed.notes.text);
    if (trim(task.title).empty()) return fail(u"Give the task a name", &ed.title);
    // Cleared up front and refilled only under a date, so a task saved without one loses its
    // reminder.
    task.alarms.clear();
    const std::string dateTyped = trim(toUtf8(ed.date.text));
    const bool timed = !trim(toUtf8(ed.time.text)).empty();
    if (!dateTyped.empty()) {
        int64_t day = 0;
        if (!parseTypedDate(ed.date.text, localDayStart(calendarNow()), day))
            return fail(u"That date isn't one I can read (try Oct 12, 2026, or \u201cfri\u201d)", &ed.date);
        if (timed) {
            int minutes = 0;
            if (!parseTimeOfDay(ed.time.text, minutes))
                return fail(u"That time isn't one I can read (try 2:00 PM)", &ed.time);
            const CivilTime c = localDateTime(day);
            task.allDay = false;
            // A timed task is a point in time, its end equal to its start. 870 minutes past
            // midnight splits into 14 and 30.
            task.start = task.end = makeLocalTime(c.year, c.month, c.day, minutes / 60, minutes % 60, 0);
            if (task.tz.empty() || ed.isNew) task.tz = localTimeZoneId();
        } else {
            task.allDay = true;
            task.start = localDateAsUtc(day);
            task.end = task.start + 86400;
        }
        // 0 is a real choice, a reminder at the due time, so only negative values mean none.
        if (ed.reminder >= 0) task.alarms = {ed.reminder};
    } else {
        if (timed) return fail(u"Pick a date for that time", &ed.date);
        task.allDay = false;
        task.start = task.end = 0;
    }
    if (ed.isNew) task.sid.clear();
    try {
        saveCalEvent(calEnv(false), task, false);
    } catch (const std::exception& e) {
        return fail(toWide(e.what()), nullptr);
    }
    // Read before closeSheet, because ed refers to the shared taskEd and isn't a copy.
    const bool reminder = ed.reminderMode;
    closeSheet();
    kickCalSync();
    calendarChanged();
    reloadTasks();
    if (!tasksOpen && !calOpen) toast(reminder ? u"Reminder set" : u"Task added", false);
    invalidate();
}

void App::deleteTask() {
    const CalEvent& task = taskEd.task;
    if (task.sid.empty()) return;
    std::optional<CalEvent> stored;
    try {
        // A failed read doesn't stop the deletion: the question then uses the title in the
        // editor's task.
        stored = db.event(task.sid);
    } catch (const std::exception&) {
    }
    const std::string title = stored ? stored->title : task.title;
    if (!askOkCancel(hwnd, "Delete the task \u201c" + title + "\u201d?", BoxIcon::question,
                     BoxAnswer::cancel))
        return;
    try {
        deleteCalEvent(calEnv(false), task.sid, 0, false);
    } catch (const std::exception& e) {
        toast(toWide(e.what()), true);
        invalidate();
        return;
    }
    closeSheet();
    kickCalSync();
    calendarChanged();
    reloadTasks();
    toast(u"Deleted", false);
    invalidate();
}

}  // namespace kivo
