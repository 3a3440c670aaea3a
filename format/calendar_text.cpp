/*
 * Walks a message's part tree depth first and returns the first part that is both labelled as a
 * calendar and holds one; the text-only search uses the same walk and drops the part.
 */
#include "format/calendar_text.h"

#include "core/text.h"

namespace kivo {

namespace {

constexpr int kMaxDepth = 20;
constexpr size_t kMaxCalendarBytes = 2000000;

bool isCalendarPart(const MimePart& part) {
    const std::string type = lower(part.contentType);
    if (type == "text/calendar" || type == "application/ics") return true;
    const std::string name = lower(part.filename());
    return name.size() > 4 && name.ends_with(".ics");
}

CalendarBody findAt(const MimePart& part, int depth) {
    if (depth > kMaxDepth) return {};
    if (part.contentType.starts_with("multipart/")) {
        for (const MimePart& child : part.parts)
            if (CalendarBody found = findAt(child, depth + 1); found.part) return found;
        return {};
    }
    if (!isCalendarPart(part)) return {};
    std::string body = part.decodedBody();
    // A part that fails here does not end the search: the walk goes on with its next sibling.
    if (body.size() < kMaxCalendarBytes && ifind(body, "BEGIN:VCALENDAR") != std::string::npos)
        return {&part, std::move(body)};
    return {};
}

}  // namespace

std::string findCalendarText(const MimePart& root) {
    return findCalendarBody(root).text;
}

// The returned pointer leads into root's tree, so it must not be used after that tree is gone.
CalendarBody findCalendarBody(const MimePart& root) {
    return findAt(root, 0);
}

}  // namespace kivo
