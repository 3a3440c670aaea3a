#pragma once
// The iCalendar object a received message carries (a meeting invitation, a reply, a cancellation), for
// the reader's invitation card and the calendar engine.

#include <string>

#include "format/mime_part.h"

namespace kivo {

// The transfer-decoded body of the first part, depth first, that is text/calendar or application/ics or
// is named "*.ics", is under 2,000,000 bytes and holds "BEGIN:VCALENDAR" (any case); "" when none is.
// Parts nested more than 20 levels below the root are not looked at. Never fails.
std::string findCalendarText(const MimePart& root);

// The part findCalendarText reads (null when none) and its text: the reader shows that part as the
// invitation's card.
struct CalendarBody {
    const MimePart* part = nullptr;
    std::string text;
};
CalendarBody findCalendarBody(const MimePart& root);

}  // namespace kivo
