/*
 * Brings texts, reminder offsets, exception dates and attendee lists into the bounded form
 * described in the header. Unusable input is dropped, cut or given a default rather than reported
 * as an error. No state is kept between calls, and the attendee clean-up builds on the address and
 * text functions here.
 */
#include "calendar/item_cleanup.h"

#include <algorithm>
#include <set>

#include "core/ascii.h"
#include "core/text.h"
#include "core/utf8.h"

namespace kivo {

namespace {

// TAB, LF and CR as spaces, then trimmed.
std::string oneLine(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return trim(out, kWhitespace);
}

// The comparison is exact, so an upper-case "ACCEPTED" counts as unknown and cleanAttendees turns
// it into "needs-action".
bool knownAnswer(const std::string& partstat) {
    return partstat == "needs-action" || partstat == "accepted" || partstat == "declined" ||
           partstat == "tentative" || partstat == "delegated";
}

}  // namespace

std::string cleanLine(std::string_view text) {
    // Trimmed before the cut, so leading white space doesn't use up the limit.
    return cutText(oneLine(text), kLineLimit);
}

std::string cutText(std::string_view text, size_t maxBytes) {
    return std::string(cutUtf8(text, maxBytes));
}

std::vector<int32_t> cleanAlarms(const std::vector<int32_t>& alarms) {
    std::vector<int32_t> out;
    for (int32_t minutes : alarms)
        if (minutes >= 0 && minutes <= kLongestAlarm) out.push_back(minutes);
    std::sort(out.begin(), out.end());
    // unique drops only equal neighbours, so the sort has to come first: {30, 10, 30, -5} ends as
    // {10, 30}.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<int64_t> cleanExdates(std::vector<int64_t> dates) {
    std::sort(dates.begin(), dates.end());
    dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
    // The earliest go first: they are the most likely to lie in the past already.
    if (dates.size() > kMostExdates) dates.erase(dates.begin(), dates.end() - kMostExdates);
    return dates;
}

// When the list is already full, a new start earlier than all the others is itself the one cut off
// again.
std::vector<int64_t> withExdate(std::vector<int64_t> dates, int64_t start) {
    dates.push_back(start);
    return cleanExdates(std::move(dates));
}

std::string cleanAddress(std::string_view email) {
    std::string address = lower(trim(email, kWhitespace));
    const size_t at = address.find('@');
    if (at == std::string::npos || at == 0 || at + 1 == address.size()) return {};
    for (char c : address)
        if (isAsciiSpace(c) || c == '\0' || c == '<' || c == '>' || c == ',' || c == ';' || c == '"')
            return {};
    return address;
}

std::vector<Attendee> cleanAttendees(const std::vector<Attendee>& attendees) {
    std::vector<Attendee> out;
    std::set<std::string> taken;
    for (const Attendee& given : attendees) {
        if (out.size() >= kMostAttendees) break;
        Attendee a = given;
        a.email = cleanAddress(given.email);
        // The cleaned address is the key, so spellings that differ only in case are one person,
        // and the first entry's name and answer win.
        if (a.email.empty() || !taken.insert(a.email).second) continue;
        a.name = cutText(oneLine(given.name), kNameLimit);
        if (!knownAnswer(a.partstat)) a.partstat = "needs-action";
        if (a.role.empty()) a.role = "req-participant";
        out.push_back(std::move(a));
    }
    return out;
}

}  // namespace kivo
