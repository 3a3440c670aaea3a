#pragma once
// A meeting made from a message: the people of the conversation to invite, and its title.

#include <string>
#include <vector>

#include "core/cal_event.h"

namespace kivo {

struct Message;

// Reply-To (or From when there is none), From, To and Cc, in that order: each address once, lower case,
// without the user's own addresses (`own`, lower case) and without "no-reply" ones.
std::vector<Attendee> meetingInvitees(const Message& m, const std::vector<std::string>& own);
// The subject without its "Re:", "Fw:", "Fwd:" and "Aw:" prefixes, cut to 300 bytes.
std::string meetingTitle(const std::string& subject);

}  // namespace kivo
