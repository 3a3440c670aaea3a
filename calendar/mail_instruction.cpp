/*
 * Turns an item's instruction text into steps and an argument, writes it back, and merges an
 * unsent organizer instruction with a newer one. The merge parses both texts, gathers what each
 * still owes and writes one text again. That text has room for a single argument, so a cancelled
 * occurrence keeps its own step only when no invitation and no removed people have to go out.
 */
#include "calendar/mail_instruction.h"

#include <algorithm>

#include "core/error.h"
#include "core/json.h"
#include "core/text.h"
#include "store/event_columns.h"

namespace kivo {

MailInstruction MailInstruction::parse(const std::string& itip) {
    MailInstruction out;
    const size_t bar = itip.find('|');
    // Without a bar `find` gives npos, and `substr` then takes the whole text as steps.
    const std::string steps = itip.substr(0, bar);
    if (bar != std::string::npos) {
        // Later bars stay in the argument: "reply-declined|a|b" has the argument "a|b".
        out.argument = itip.substr(bar + 1);
        out.hasArgument = true;
    }
    if (!steps.empty()) out.steps = split(steps, '+');
    return out;
}

std::string MailInstruction::text() const {
    if (steps.empty()) return {};
    std::string out = join(steps, "+");
    if (hasArgument) out += "|" + argument;
    return out;
}

bool MailInstruction::has(const std::string& step) const {
    return std::find(steps.begin(), steps.end(), step) != steps.end();
}

namespace {

// False for an instruction without steps too, so combineInstructions then hands back the fresh
// text unmerged.
bool organizerSteps(const MailInstruction& instruction) {
    for (const std::string& step : instruction.steps)
        if (step != "request" && step != "cancel-removed" && step != "cancel-one") return false;
    return !instruction.steps.empty();
}

// The removed attendees an instruction names; none when its argument is not their list.
std::vector<Attendee> removedOf(const MailInstruction& instruction) {
    // With "cancel-one" the argument is a start time, so it is read as a list only when this step
    // is there.
    if (!instruction.has("cancel-removed")) return {};
    try {
        return attendeesFromJson(Json::parse(instruction.argument));
    } catch (const Error&) {
        return {};
    }
}

}  // namespace

std::string combineInstructions(const std::string& pending, const std::string& fresh,
                                const std::vector<Attendee>& attendees) {
    const MailInstruction before = MailInstruction::parse(pending);
    const MailInstruction now = MailInstruction::parse(fresh);
    if (!organizerSteps(before) || !organizerSteps(now) || pending == fresh) return fresh;

    bool request = before.has("request") || now.has("request");
    std::vector<Attendee> removed;
    // The pending list comes first, so a person named in both keeps the earlier entry.
    for (const auto& list : {removedOf(before), removedOf(now)}) {
        for (const Attendee& a : list) {
            auto same = [&](const Attendee& other) { return other.email == a.email; };
            if (std::none_of(attendees.begin(), attendees.end(), same) &&
                std::none_of(removed.begin(), removed.end(), same))
                removed.push_back(a);
        }
    }
    std::string cancelOne;
    for (const MailInstruction* instruction : {&before, &now}) {
        if (!instruction->has("cancel-one")) continue;
        // Two different starts do not fit one argument: "cancel-one|100" followed by
        // "cancel-one|200" ends as "request".
        if (!cancelOne.empty() && cancelOne != instruction->argument) request = true;
        cancelOne = instruction->argument;
    }
    // One argument serves all steps: an occurrence's cancellation that cannot go alone goes as the updated
    // invitation, whose exceptions leave the occurrence out.
    if (!cancelOne.empty() && !removed.empty()) request = true;
    if (request || !removed.empty()) {
        MailInstruction out;
        if (request) out.steps.push_back("request");
        if (!removed.empty()) {
            out.steps.push_back("cancel-removed");
            out.argument = attendeesToJson(removed);
            out.hasArgument = true;
        }
        return out.text();
    }
    return cancelOne.empty() ? fresh : "cancel-one|" + cancelOne;
}

}  // namespace kivo
