#pragma once
// Invitation mail: the calendar object of each mail an item's instruction asks for (invitations and updates,
// cancellations, replies), its subject and text, and carrying the instruction out step by step.
//
// Only the device that owns the item's mailbox sends: an item of one of this PC's mailboxes is mailed from
// here; an item of a server mailbox, or of another PC's mailbox, keeps its instruction for its owner (it
// travels with the item in the calendar synchronisation).

#include <cstdint>
#include <string>
#include <vector>

#include "calendar/cal_env.h"
#include "core/cal_event.h"

namespace kivo {

class Store;

// The most mails one synchronisation pass sends; the rest wait for the next pass.
inline constexpr int kMailsPerPass = 25;

// Carries out the instruction of the stored item `sid`. Each step that went out is taken off the stored
// instruction at once, so a later failure never sends it twice; a step the server refused for good is
// taken off too (retrying cannot help), and so is one whose argument cannot be read. A step that failed for
// a passing reason stays, with every step after it, for the next pass. Returns "" when nothing failed,
// else "Saved, but the email to the organizer|the people invited could not be sent: " and the first error.
// Nothing happens without mail in the context, for an item without an instruction and for an item that is
// not of one of this PC's mailboxes.
std::string sendItipMail(const CalEnv& env, const std::string& sid);
// The same with a budget of mails, lowered by each step tried; at 0 the remaining steps wait.
std::string sendItipMail(const CalEnv& env, const std::string& sid, int& mailsLeft);

// The calendar object of one mail: the item (its attendees, or `recipients` when given) with `method`; one
// occurrence of it when `rid` is above 0. An invitation of a whole series brings the series' stored
// overrides along.
std::string buildItip(Store& store, const CalEvent& item, const std::string& method,
                      const std::vector<Attendee>* recipients, int64_t rid);

}  // namespace kivo
