#pragma once
// The stored forms of an event's list and people columns, shared by the store and the calendar engine.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/cal_event.h"
#include "core/json.h"

namespace kivo {

// Numbers in decimal joined by "," without spaces ("-5,10"); the empty list is the empty text.
std::string joinIds(const std::vector<int64_t>& ids);
// Pieces between "," trimmed, empty ones skipped; each read like strtoll (a sign and the leading digits
// count, the rest is ignored). A piece without a leading number, or one that does not fit `bits`, raises
// Error.
std::vector<int64_t> parseIds(std::string_view text, int bits = 64);

// [{"email":..,"name":..,"partstat":..,"role":..,"rsvp":true}, ...]; the empty list is "[]".
std::string attendeesToJson(const std::vector<Attendee>& attendees);
// The same list as a JSON value.
Json attendeesJson(const std::vector<Attendee>& attendees);
// E-mails lower-cased (ASCII); elements without one are dropped; missing members take the defaults.
// A value that is not an array gives no attendees.
std::vector<Attendee> attendeesFromJson(const Json& value);

// {"email":..,"name":..}, or the empty text when the organizer has no e-mail.
std::string organizerToJson(const Attendee& organizer);
// The empty text gives the defaults; raises Error when the text is not JSON.
Attendee organizerFromJson(const std::string& text);

}  // namespace kivo
