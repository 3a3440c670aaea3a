#pragma once
// Invitations, replies and cancellations that came by mail. An invitation is stored (and answered when the
// user chose an answer), a reply updates the answer of an attendee already on the user's event when it
// comes from that attendee's address, and a cancellation from an event's organizer cancels the event or
// one occurrence. Mails owed go into the item's instruction; the synchronisation pass sends them.

#include <string>

#include "calendar/cal_env.h"
#include "calendar/cal_save.h"
#include "calendar/ics_reader.h"
#include "core/account.h"

namespace kivo {

struct ReplyOutcome {
    bool applied = false;  // an attendee of the reply was found on a stored event
    std::string email;     // the last attendee applied: address, name and answer from the reply
    std::string name;
    std::string partstat;
    std::string title;  // the event it was applied to
    std::string sid;
};

// Stores the events of an invitation that arrived in `mailbox`. `answer` is "accepted", "tentative",
// "declined" or empty (stored unanswered); with `reply` an answer to a REQUEST is mailed to the organizer
// (by the next pass). A stored event or occurrence is replaced only by one that names its own organizer and
// is not older; one this user organizes, or one without an organizer, never is. Raises Error "There is no
// event in this invitation".
CalSaveResult takeInvitation(const CalEnv& env, const Account& mailbox, const std::string& ics,
                             const std::string& answer, const std::string& comment, bool reply);

// A new answer to a stored invitation, mailed to the organizer. Raises Error "Bad response" for an answer
// other than the three, and "That event is gone (deleted on another device?)".
CalSaveResult answerInvitation(const CalEnv& env, const std::string& sid, const std::string& answer,
                               const std::string& comment);

// The user's answer that stands for `in`, a version of an invitation someone else organizes, against
// `stored`: the stored copy of the same event or occurrence, else the series of the occurrence `in` is, else
// null. The answer given before stands unless the organizer moved the event (a newer version with another
// start, end, all-day flag or rule; for an occurrence first seen, another time than its series gives it)
// and asks the user for a reply (RSVP on one of the user's own entries): then, as for an event not stored
// yet, "needs-action". "" when `in` names no organizer.
std::string standingAnswer(const CalEnv& env, const CalEvent* stored, const IcsEvent& in);

// A reply from `sender` (the address its mail came from) to one of the user's own events: only its attendee
// entries with that address count, and only for attendees already on the stored event. A reply for one
// occurrence (RECURRENCE-ID) changes that occurrence alone: its override, made for it when it has none.
ReplyOutcome applyReply(const CalEnv& env, const std::string& ics, const std::string& sender);

}  // namespace kivo
