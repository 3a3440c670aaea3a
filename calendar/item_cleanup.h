#pragma once
// The clean-up of what an editor, a received invitation or the server hands the calendar: one-line texts,
// cut texts, reminder offsets and attendee lists. Every cut keeps UTF-8 characters whole.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/cal_event.h"

namespace kivo {

inline constexpr size_t kLineLimit = 300;           // title, place
inline constexpr size_t kNotesLimit = 20000;        // notes
inline constexpr size_t kCommentLimit = 2000;       // the comment of a reply
inline constexpr int32_t kLongestAlarm = 40320;     // minutes before the start (28 days)
inline constexpr int64_t kLongestEvent = 31622400;  // seconds (366 days)
inline constexpr size_t kMostAttendees = 200;
inline constexpr size_t kNameLimit = 120;      // an attendee's display name
inline constexpr size_t kMostExdates = 10000;  // exception dates of one event

// TAB, CR and LF become spaces; trimmed; at most 300 bytes.
std::string cleanLine(std::string_view text);
// The text, or its start of at most `maxBytes` bytes.
std::string cutText(std::string_view text, size_t maxBytes);
// The offsets from 0 to 40320, ascending, each once.
std::vector<int32_t> cleanAlarms(const std::vector<int32_t>& alarms);
// A series' exception dates ascending, each once, at most 10,000 (the latest). Every stored list is kept
// so, which lets each expansion look dates up without sorting a copy.
std::vector<int64_t> cleanExdates(std::vector<int64_t> dates);
// The exception dates with one more start, cleaned as above.
std::vector<int64_t> withExdate(std::vector<int64_t> dates, int64_t start);

// An address the calendar mails to: trimmed and lower-cased, with an at sign that is neither first nor last,
// and nothing that could end it in a header or an SMTP command (white space, NUL, "<", ">", ",", ";", the
// double quote). The empty text when it is no such address.
std::string cleanAddress(std::string_view email);
// Addresses cleaned (entries without a usable one dropped, and repeats of one), names on one line of at most
// 120 bytes, unknown answers as "needs-action", an empty role as "req-participant"; at most 200 entries.
std::vector<Attendee> cleanAttendees(const std::vector<Attendee>& attendees);

}  // namespace kivo
