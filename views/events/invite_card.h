#pragma once
// The invitation card a reader shows above a message that carries an iCalendar object: what the object is
// (an invitation, a reply to the user's own invitation, a cancellation, a plain event), what the calendar
// holds of it, and the answers. The object is read once per shown message; what the calendar holds is
// looked up again only when the calendar's data version moves.

#include <cstdint>
#include <optional>
#include <string>

#include "calendar/ics_reader.h"
#include "core/cal_event.h"

namespace kivo {

struct InviteCard {
    int64_t accountId = 0;  // the message the card belongs to
    std::string folder;
    uint64_t uid = 0;
    std::string ics;     // the message's invitation text, as received
    std::string method;  // METHOD, "PUBLISH" when the object has none
    std::string sender;  // the address the message came from: only its own answers and cancellations count
    IcsEvent event;      // the first event without RECURRENCE-ID (else the first event)
    std::optional<CalEvent> stored;      // the calendar's copy: that occurrence, else its series
    std::string answer;                  // the user's answer that stands for this version of the event
    bool replyApplied = false;           // a REPLY has been handed to the calendar once
    uint64_t generation = ~uint64_t(0);  // the calendar data version stored was looked up at
};

// The card of an invitation text from `sender`; none when the text holds no event.
std::optional<InviteCard> readInviteCard(const std::string& ics, const std::string& sender);

// What the card's bottom row says beside its buttons (empty: nothing).
std::u16string inviteStatusText(const InviteCard& card);

}  // namespace kivo
