#pragma once
// The event editor's state, held by the main window while its sheet is open: a working copy of the event
// and the texts being typed. Nothing reaches the store until the user saves.

#include <cstdint>
#include <string>
#include <vector>

#include "core/cal_event.h"
#include "ui/text/edit_field.h"
#include "ui/text/text_area.h"

namespace kivo {

struct EventEditor {
    CalEvent event;          // the stored event (or the prepared new one); saving starts from it
    int64_t occurrence = 0;  // the occurrence picked in the calendar, 0 for none
    bool occurrenceMode = false;
    bool isNew = false;
    bool allDay = false;
    std::string rrule;
    std::string color;  // empty: the mailbox's colour
    std::vector<int32_t> alarms;
    std::vector<Attendee> people;
    std::vector<Attendee> openedPeople;  // the list it was opened with, for the mail question
    // What the date and time fields showed when it was opened (an all-day event's days at 9 and 10 AM):
    // an end the user leaves as it was moves with the start.
    int64_t openedStart = 0, openedEnd = 0;
    int64_t sender = 0;         // the mailbox the invitations go from
    bool canEditPeople = true;  // new, or organised by the user
    EditField title, startDate, startTime, endDate, endTime, place, peopleText;
    TextArea notes;
    std::u16string error;
    float scroll = 0;
    float contentHeight = 0;
    float viewportHeight = 0;
};

// The repeat choices of the editor, in chip order: label and stored rule.
struct RepeatChoice {
    const char16_t* label;
    const char* rrule;
};
inline constexpr RepeatChoice kRepeatChoices[] = {
    {u"Never", ""},
    {u"Daily", "FREQ=DAILY"},
    {u"Weekdays", "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR"},
    {u"Weekly", "FREQ=WEEKLY"},
    {u"Monthly", "FREQ=MONTHLY"},
    {u"Yearly", "FREQ=YEARLY"},
};
// The colour swatches: the first is the mailbox's own colour.
inline constexpr const char* kEventColors[] = {"",        "#e5484d", "#f97316", "#f5a524", "#22c55e",
                                               "#14b8a6", "#3b82f6", "#8b5cf6", "#ec4899"};
// What the reminder menu offers, in minutes before the start.
inline constexpr int32_t kReminderChoices[] = {0, 5, 10, 15, 30, 60, 120, 1440, 2880, 10080};

}  // namespace kivo
