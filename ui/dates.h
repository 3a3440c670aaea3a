#pragma once
// Date labels in the user's language: the short one of message lists and the long one of message headers.

#include <cstdint>
#include <string>

namespace kivo {

// Empty for 0; the time of day for today; "Yesterday"; the abbreviated weekday within the last six days;
// else the abbreviated month and day ("MMM d") in the current year and "M/d/yy" otherwise (also for times
// in the future). `now` defaults to the current time.
std::u16string shortDate(std::int64_t t);
std::u16string shortDate(std::int64_t t, std::int64_t now);

// Empty for 0; else "ddd, MMM d, yyyy" followed by ", " and the time of day. Also the date of a reply's
// attribution line and of a forwarded block (replyQuote, forwardBlock in sync/replies.h), as UTF-8.
std::u16string longDate(std::int64_t t);
// The time of day in the user's short format, without seconds ("10:15 AM"); empty for 0.
std::u16string timeOfDay(std::int64_t t);

// Starts, the first time only, a worker thread that makes every label above once, so that the user's
// language, the date library's data and the system's zone rules are loaded into memory the whole program
// shares; the first labels of a list drawn later then cost only their own formatting. The thread is
// waited for when the program ends.
void prepareDateLabels();

}  // namespace kivo
