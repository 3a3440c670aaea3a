#pragma once
// The task editor's state, held by the main window while its sheet is open: a working copy of the task
// and the texts being typed. Nothing reaches the store until the user saves.

#include <string>

#include "core/cal_event.h"
#include "ui/text/edit_field.h"
#include "ui/text/text_area.h"

namespace kivo {

struct TaskEditor {
    CalEvent task;              // the stored task (or the prepared new one); saving starts from it
    bool isNew = false;         // not stored yet
    bool reminderMode = false;  // opened as "New reminder"
    // Minutes before the due time (0: at the due time, at 9:00 on the day for an all-day task), -1 for
    // none; while not chosen (picked from the menu, a stored task, a reminder) it follows the date field.
    int reminder = -1;
    bool reminderChosen = false;
    EditField title, date, time;
    TextArea notes;
    std::u16string error;
    float scroll = 0;  // how far the body is scrolled in a window too low for it
};

// The reminders the editor offers, in minutes before the due time; -1 is none.
inline constexpr int kTaskReminderChoices[] = {-1, 0, 5, 15, 30, 60, 120, 1440, 2880};

}  // namespace kivo
