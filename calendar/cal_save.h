#pragma once
// Saving and deleting events and tasks, a whole series or one occurrence: what the editors hand in is
// checked and cleaned, the sequence number, organizer and attendees settled, and the invitation mails the
// change calls for are written into the item's instruction (calendar/mail_instruction.h). The mails go out
// at once only with a context that has a mailer; the views' contexts have none, and the synchronisation
// pass sends them.
//
//   CalSaveResult saved = saveCalEvent(env, edited, true);   // edited.sid empty: a new item
//   if (!saved.notice.empty()) showWarning(saved.notice);

#include <cstdint>
#include <string>

#include "calendar/cal_env.h"
#include "core/cal_event.h"

namespace kivo {

struct CalSaveResult {
    CalEvent event;      // the item as stored, read back; the defaults when it cannot be read
    std::string notice;  // empty, or why a mail could not be sent
};

// Raises Error "That event is gone (deleted on another device?)", "Pick a start time", "Give the task a
// name", "Events can be at most a year long" (before anything is written), and the store's errors.
CalSaveResult saveCalEvent(const CalEnv& env, const CalEvent& edited, bool notify);
// The change of one occurrence (`rid`: its start in the series) as an override of the series `sid`.
CalSaveResult saveOccurrence(const CalEnv& env, const std::string& sid, int64_t rid, const CalEvent& edited,
                             bool notify);
// The whole item (`rid` 0) or one occurrence of a series; the mail notice. Nothing for a missing or
// deleted item.
std::string deleteCalEvent(const CalEnv& env, const std::string& sid, int64_t rid, bool notify);

}  // namespace kivo
