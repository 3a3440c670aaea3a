// The task editor: a stored task or a new one (perhaps made from a message, perhaps as a reminder) loaded
// into the editor's working copy and texts, its keys (the arrows step the date and the time), its clicks
// and its reminder menu. Saving and deleting are task_save.cpp's; painting task_editor_paint.cpp's.

#include <algorithm>
#include <exception>

#include "app/app.h"
#include "calendar/calendar_clock.h"
#include "calendar/calendar_days.h"
#include "calendar/civil_time.h"
#include "calendar/reminder_text.h"
#include "calendar/tasks.h"
#include "platform/keys.h"
#include "store/store.h"
#include "ui/wide_text.h"
#include "views/calendar/cal_texts.h"
#include "views/editor_focus.h"
#include "views/typed_dates.h"

namespace kivo {

namespace {

// Where a stepped time starts when the field holds none: one step from it gives 9:00 AM.
constexpr int kTimeBeforeNine = 9 * 60 - 15;
constexpr int kTimeAfterNine = 9 * 60 + 15;

// The clock text of minutes past midnight today.
std::u16string clockOfToday(int minutes) {
    const CivilTime today = localDateTime(calendarNow());
    return clockText(makeLocalTime(today.year, today.month, today.day, minutes / 60, minutes % 60, 0), false);
}

// When a new reminder is due: the next whole hour today, or 9:00 tomorrow once it is 5 PM.
int64_t proposedReminderTime() {
    const CivilTime now = localDateTime(calendarNow());
    // At 16:20 this gives 17:00 today; from 17:00 on, the line below gives 9:00 on the following
    // day.
    if (now.hour <= 16) return makeLocalTime(now.year, now.month, now.day, now.hour + 1, 0, 0);
    return makeLocalTime(now.year, now.month, now.day + 1, 9, 0, 0);
}

}  // namespace

// A sid loads the stored task and ignores prefill; an empty sid starts a new task from prefill or
// from nothing. Either way the editor works on a copy in taskEd, so closing without saving leaves
// the store as it was.
void App::openTaskEditor(const std::string& sid, const CalEvent* prefill, bool reminderMode) {
    TaskEditor& ed = taskEd;
    if (!sid.empty()) {
        std::optional<CalEvent> stored;
        try {
            stored = db.event(sid);
        } catch (const std::exception&) {
        }
        // A read that threw leaves stored empty and is reported like a deleted task. The return
        // comes before taskEd is touched or a sheet is opened.
        if (!stored || stored->deleted) {
            toast(u"That task is gone (deleted on another device?)", true);
            invalidate();
            return;
        }
        ed.task = *stored;
        ed.isNew = false;
        ed.reminderMode = reminderMode;
        // The editor holds a single reminder, the first alarm, in minutes; -1 stands for none.
        ed.reminder = ed.task.alarms.empty() ? -1 : ed.task.alarms.front();
        ed.reminderChosen = true;
    } else {
        ed.task = prefill ? *prefill : CalEvent{};
        ed.task.kind = "task";
        // A prefill may be a copy of a stored event, and a new task must not carry that event's
        // id.
        ed.task.sid.clear();
        ed.isNew = true;
        ed.reminderMode = reminderMode;
        if (reminderMode) {
            ed.task.allDay = false;
            ed.task.start = ed.task.end = proposedReminderTime();
            // An alarm of 0 minutes falls at the due time itself.
            ed.task.alarms = {0};
            ed.reminder = 0;
            ed.reminderChosen = true;
        } else {
            ed.reminder = ed.task.alarms.empty() ? -1 : ed.task.alarms.front();
            // Until the user picks a reminder, it follows the date: taskWhenEdited switches it
            // between none and the due time.
            ed.reminderChosen = false;
        }
    }
    const CalEvent& task = ed.task;
    ed.error.clear();
    ed.scroll = 0;
    ed.title.setText(toWide(task.title));
    ed.title.hint = u"What needs doing?";
    if (task.start <= 0) {
        ed.date.setText(u"");
        ed.time.setText(u"");
    } else {
        // An all-day start is kept as a UTC date and has to be turned into the local day, or it
        // could show as the neighbouring date. A timed start is a real moment, cut back to the
        // start of its local day.
        const int64_t day = task.allDay ? utcDateAsLocal(task.start) : localDayStart(task.start);
        ed.date.setText(dateText(day, true));
        ed.time.setText(task.allDay ? u"" : clockText(task.start, false));
    }
    ed.date.hint = u"No date";
    ed.time.hint = u"Any time";
    ed.notes.setText(toWide(task.notes));
    ed.notes.hint = u"Notes";
    ed.notes.scrollY = 0;

    if (sheet != kSheetNone) closeSheet();
    sheet = kSheetTaskEditor;
    // The height its content needs, as the first paint would measure it, so that no frame shows the email
    // card over the buttons.
    taskEditorHeight = task.mail.empty() ? 484 : 536;
    EditField& first = reminderMode ? ed.time : ed.title;
    focusField(&first);
    first.caret = first.anchor = first.text.size();
    // The letter of a shortcut that opened the editor must not land in the title.
    swallowChar = true;
    invalidate();
}

void App::taskFieldKey(EditField* field, int key) {
    TaskEditor& ed = taskEd;
    if (key == kKeyEscape) {
        closeSheet();
        invalidate();
        return;
    }
    if (key == kKeyEnter) {
        saveTask();
        return;
    }
    const bool up = key == kKeyUp, down = key == kKeyDown;
    if ((up || down) && field == &ed.date) {
        const int64_t today = localDayStart(calendarNow());
        int64_t day = 0;
        // Without a readable date the step starts one day off today on the opposite side, so the
        // first press of either arrow lands on today.
        if (!parseTypedDate(field->text, 0, day)) day = localDayShift(today, up ? -1 : 1);
        ed.date.setText(dateText(localDayShift(day, up ? 1 : -1), true));
        // The field now holds a date, so a new task without a chosen reminder goes from none to
        // the due time, as in taskWhenEdited.
        if (ed.isNew && !ed.reminderChosen && ed.reminder == -1) ed.reminder = 0;
        ed.error.clear();
        invalidate();
        return;
    }
    if ((up || down) && field == &ed.time) {
        int minutes = up ? kTimeBeforeNine : kTimeAfterNine;
        parseTimeOfDay(field->text, minutes);
        // The time is first cut down to a quarter of an hour, then stepped. From 10:20, which is
        // 620 minutes, Up gives 10:30 and Down gives 10:00. Adding 1440 before the remainder keeps
        // a step down from 0:05 positive, at 23:45; the date does not change with it.
        minutes = (minutes / 15 * 15 + (up ? 15 : -15) + 1440) % 1440;
        ed.time.setText(clockOfToday(minutes));
        // A time needs a day, so an empty date becomes today. This comes before taskWhenEdited,
        // which reads the date field to set the reminder.
        if (trim(toUtf8(ed.date.text)).empty()) ed.date.setText(dateText(localDayStart(calendarNow()), true));
        taskWhenEdited();
        invalidate();
        return;
    }
    EditField* to = nullptr;
    if (key == kKeyTab && shiftHeld) {
        // Backwards, time goes to date and date to title; in the title the focus stays there.
        to = field == &ed.time ? &ed.date : &ed.title;
    } else if (key == kKeyTab) {
        // The notes are a text area and not an EditField, so the step there goes through focusArea
        // instead of the common path below.
        if (field == &ed.time) {
            focusArea(&ed.notes);
            invalidate();
            return;
        }
        to = field == &ed.title ? &ed.date : &ed.time;
    } else if (down && field == &ed.title) {
        to = &ed.date;
    }
    if (!to) return;
    focusSelected(*this, *to);
    invalidate();
}

void App::taskWhenEdited() {
    TaskEditor& ed = taskEd;
    // A new task with a date gets a reminder at the due time, one without a date gets none. A
    // reminder the user has picked, or that of a stored task, is not touched.
    if (ed.isNew && !ed.reminderChosen) ed.reminder = trim(toUtf8(ed.date.text)).empty() ? -1 : 0;
    ed.error.clear();
}

bool App::taskNotesKey(int key, bool ctrl, bool shift) {
    TaskEditor& ed = taskEd;
    if (key == kKeyEscape) {
        closeSheet();
    } else if (key == kKeyEnter && ctrl) {
        saveTask();
    } else if (key == kKeyTab) {
        // Closes the Tab circle: forwards from the notes to the title, backwards to the time.
        focusSelected(*this, shift ? ed.time : ed.title);
    } else {
        // Everything else, a plain Enter included, is reported as not handled here.
        return false;
    }
    invalidate();
    return true;
}

bool App::taskEditorClick(const HotRect& hot) {
    TaskEditor& ed = taskEd;
    switch (hot.kind) {
        case kHotTaskSave:
            saveTask();
            break;
        case kHotTaskCancel:
            closeSheet();
            break;
        case kHotTaskDelete:
            deleteTask();
            break;
        case kHotTaskDone: {
            // Unsaved edits are dropped: the stored task is ticked or unticked as it is.
            const std::string sid = ed.task.sid;
            // The flag is turned round: a task with done at 0 is ticked, any other is unticked.
            const bool done = ed.task.done == 0;
            closeSheet();
            try {
                setTaskDone(db, sid, done);
            } catch (const std::exception& e) {
                toast(toWide(e.what()), true);
                // Leaves the switch and not the function: the sync and the reloads are skipped,
                // but the view is still repainted and the click counts as handled.
                break;
            }
            kickCalSync();
            calendarChanged();
            reloadTasks();
            break;
        }
        case kHotTaskReminder:
            taskAlarmMenu(hot.rect.x, hot.rect.y + hot.rect.height + 4);
            break;
        case kHotTaskNoDate:
            ed.date.setText(u"");
            ed.time.setText(u"");
            // Without a date there is nothing to be reminded of. reminderChosen stays as it was,
            // so a new task whose reminder was never picked gets one again once a date is entered.
            ed.reminder = -1;
            ed.error.clear();
            break;
        case kHotTaskOpenMail:
            openLinkedMail(ed.task.mail);
            break;
        case kHotTaskUnlinkMail:
            // Only the working copy loses the link; the stored task keeps it until the editor is
            // saved.
            ed.task.mail.clear();
            break;
        default:
            return false;
    }
    invalidate();
    return true;
}

void App::taskAlarmMenu(float x, float y) {
    // Only the wording depends on this: the choice of 0 minutes reads as the due time when a time
    // is entered, and as 9:00 on the day when not.
    const bool timed = !trim(toUtf8(taskEd.time.text)).empty();
    std::vector<MenuItem> items;
    MenuItem heading;
    heading.label = u"Remind me";
    heading.section = true;
    items.push_back(heading);
    for (int minutes : kTaskReminderChoices) {
        MenuItem item;
        item.label = minutes < 0    ? u"No reminder"
                     : minutes == 0 ? (timed ? u"At the due time" : u"At 9:00 on the day")
                                    : reminderText(minutes);
        item.icon = minutes < 0 ? "x" : "bell";
        // The action runs after this loop has ended, so it takes its own copy of minutes. Setting
        // reminderChosen keeps later edits of the date from replacing the choice, "No reminder"
        // included.
        item.action = [this, minutes] {
            taskEd.reminder = minutes;
            taskEd.reminderChosen = true;
            invalidate();
        };
        items.push_back(std::move(item));
    }
    openMenu(x, y, std::move(items));
    invalidate();
}

}  // namespace kivo
