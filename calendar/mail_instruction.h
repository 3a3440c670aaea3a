#pragma once
// The mail instruction an event or task carries in its `itip` field: the invitation mails it still owes, as
// steps joined by "+" ("request", "cancel", "cancel-removed", "cancel-one", "reply-<answer>"), optionally
// followed by "|" and one argument that belongs to the steps (the removed attendees as JSON, the start of
// the cancelled occurrence, or the comment of a reply). The empty text owes nothing.
//
//   MailInstruction todo = MailInstruction::parse("request+cancel-removed|[...]");
//   todo.steps.erase(todo.steps.begin());   // the invitation went out
//   item.itip = todo.text();                // "cancel-removed|[...]"

#include <string>
#include <vector>

#include "core/cal_event.h"

namespace kivo {

struct MailInstruction {
    std::vector<std::string> steps;
    std::string argument;
    bool hasArgument = false;  // a "|" was written, even before an empty argument

    // Split at the first "|", the steps at "+".
    static MailInstruction parse(const std::string& itip);
    // The written form; the empty text when no step is left.
    std::string text() const;
    bool has(const std::string& step) const;
};

// The instruction an organizer's new change leaves while `pending` is still unsent, so that nothing the
// pending one owes is lost: an invitation stays due, people taken off the list earlier still get their
// cancellation (unless they are on `attendees` again), and a cancelled occurrence goes out as its own
// cancellation, or with the updated invitation when one is due anyway (which carries the series' exceptions).
// A pending instruction of another kind is replaced.
std::string combineInstructions(const std::string& pending, const std::string& fresh,
                                const std::vector<Attendee>& attendees);

}  // namespace kivo
