/*
 * Checks how the calendar text of a message is found: raw messages are parsed as MIME and the
 * search returns the decoded text of the first part that qualifies, or an empty string. A part
 * qualifies by its type or an .ics file name together with its content, within limits on size and
 * nesting.
 */
#include "format/calendar_text.h"

#include <gtest/gtest.h>

#include "tests/support/mime_samples.h"

#include "core/base64.h"

namespace kivo {
namespace {

const std::string kIcs = "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nEND:VCALENDAR\r\n";

TEST(CalendarText, Find) {
    const std::string alternative =
        "Content-Type: multipart/alternative; boundary=A\n\n--A\n\nplain\n--A\nContent-Type: "
        "text/html\n\n<p>\n"
        "--A\nContent-Type: text/calendar; method=REQUEST\nContent-Transfer-Encoding: base64\n\n" +
        base64Encode(kIcs) + "\n--A--";
    // A calendar part whose text is no calendar is passed over for the next one, and a file named
    // just .ics does not count. BEGIN:VCALENDAR is 15 bytes long, so the padding makes texts of
    // 1,999,999 bytes, which is accepted, and 2,000,000, which is not.
    struct {
        std::string raw;
        std::string expected;
    } cases[] = {
        {alternative, kIcs},
        {test::mixedMessage({alternative, "Content-Type: application/ics\n\nBEGIN:VCALENDAR\nX-SECOND"}),
         kIcs},
        {test::mixedMessage({"Content-Type: application/octet-stream; name=INVITE.ICS\n\n" + kIcs}), kIcs},
        {test::mixedMessage({"Content-Type: application/octet-stream; name=.ics\n\n" + kIcs}), ""},
        {test::mixedMessage({"Content-Type: text/calendar\n\nno calendar",
                             "Content-Type: TEXT/CALENDAR\n\nbegin:vcalendar"}),
         "begin:vcalendar"},
        {"Content-Type: text/calendar\n\n" + kIcs, kIcs},
        {test::mixedMessage({"\nplain", "Content-Type: image/png\n\npng"}), ""},
        {"Content-Type: text/calendar\n\nBEGIN:VCALENDAR" + std::string(1999999 - 15, 'x'),
         "BEGIN:VCALENDAR" + std::string(1999999 - 15, 'x')},
        {"Content-Type: text/calendar\n\nBEGIN:VCALENDAR" + std::string(2000000 - 15, 'x'), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(findCalendarText(parseMime(c.raw)), c.expected) << c.raw.substr(0, 300);
}

TEST(CalendarText, DepthLimit) {
    const std::string leaf = "Content-Type: text/calendar\n\nBEGIN:VCALENDAR";
    // Twenty levels are still searched; one more hides the calendar.
    const std::string at20 = test::nestedMessage(20, leaf), at21 = test::nestedMessage(21, leaf);
    EXPECT_EQ(findCalendarText(parseMime(at20)), "BEGIN:VCALENDAR");
    EXPECT_EQ(findCalendarText(parseMime(at21)), "");
}

}  // namespace
}  // namespace kivo
