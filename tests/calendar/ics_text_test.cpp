// Content lines and value types: tokenizing, escaping, folding, dates, durations, offsets and addresses;
// folded text read back by libical and python-icalendar.

#include "calendar/ics_text.h"

#include <gtest/gtest.h>
#include <libical/ical.h>

#include <climits>

#include "calendar/ics_writer.h"
#include "tests/calendar/oracle.h"

namespace kivo {
namespace {

// The input mixes CRLF, LF and a lone CR as line ends, and each of them must end a line.
TEST(IcsText, Tokenize) {
    auto lines = tokenizeIcs(
        "BEGIN:VEVENT\r\n"
        "DTSTART;TZID=\"America/New_York\":20240105T090000\r\n"
        "attendee;cn=\"Doe: John\";Role=Chair:mailto:j@x.org\r\n"
        "DESCRIPTION:a\r\n b\r\n\tc\r\n  d\n"
        "no colon here\r\n"
        "\r\n"
        "X;A=1;A=2;junk;B=\"\"q\"\": spaced \r"
        "LAST:");
    // Eight lines remain after unfolding; the one without a colon and the empty one are dropped,
    // which leaves six.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0].name, "BEGIN");
    EXPECT_EQ(lines[1].name, "DTSTART");
    EXPECT_EQ(lines[1].params.at("TZID"), "America/New_York");
    EXPECT_EQ(lines[1].value, "20240105T090000");
    EXPECT_EQ(lines[2].name, "ATTENDEE");
    // The colon inside the quotes does not start the value. Property and parameter names are
    // upper-cased, while parameter values keep their case.
    EXPECT_EQ(lines[2].params.at("CN"), "Doe: John");
    EXPECT_EQ(lines[2].params.at("ROLE"), "Chair");
    EXPECT_EQ(lines[2].value, "mailto:j@x.org");
    // Unfolding removes the line break and exactly one space or tab. The last continuation starts
    // with two spaces, so one of them stays in the text.
    EXPECT_EQ(lines[3].value, "abc d");
    // A repeated parameter keeps its last value, and a piece without an equals sign is ignored,
    // hence two parameters in all.
    EXPECT_EQ(lines[4].params.at("A"), "2");
    EXPECT_EQ(lines[4].params.size(), 2u);
    EXPECT_EQ(lines[4].params.at("B"), "q");
    // Spaces around a value are kept here; trimming is left to whoever reads the property.
    EXPECT_EQ(lines[4].value, " spaced ");
    EXPECT_EQ(lines[5].name, "LAST");
    EXPECT_EQ(lines[5].value, "");
}

TEST(IcsText, Escaping) {
    // An unknown escape such as \x keeps its backslash, as does a lone backslash at the end. Both
    // \n and \N give a line break.
    EXPECT_EQ(unescapeIcsText("a\\,b\\nc\\x\\;\\\\\\N\\"), "a,b\nc\\x;\\\n\\");
    // CRLF, a lone CR and a lone LF each become one \n escape. Colons, quotes and multi-byte
    // characters pass unchanged.
    EXPECT_EQ(escapeIcsText("a;b,c\\\r\ne\rf\ng:\"h\xC3\xA9"), "a\\;b\\,c\\\\\\ne\\nf\\ng:\"h\xC3\xA9");
    // The samples hold no CR, since a CR would come back as LF and not compare equal.
    for (std::string s : {"x,y;z\\w\nv", "", "\\n", "caf\xC3\xA9\\,"})
        EXPECT_EQ(unescapeIcsText(escapeIcsText(s)), s);
}

TEST(IcsText, FoldsAt74OctetsOnCharacterBoundaries) {
    EXPECT_EQ(foldIcsLine(""), "\r\n");
    EXPECT_EQ(foldIcsLine(std::string(74, 'a')), std::string(74, 'a') + "\r\n");
    // The continuation's leading space is added by folding and is not part of the text.
    EXPECT_EQ(foldIcsLine(std::string(75, 'a')), std::string(74, 'a') + "\r\n a\r\n");
    // Two-byte characters: 37 fit (74 octets); the 38th starts the continuation line.
    std::string two;
    for (int i = 0; i < 40; ++i) two += "\xC3\xA9";
    EXPECT_EQ(foldIcsLine(two), two.substr(0, 74) + "\r\n " + two.substr(74) + "\r\n");
    // One ASCII octet moves the boundary inside a character: the whole character moves down.
    const std::string shifted = "x" + two;
    // After the x, 36 two-byte characters reach 73 octets. One more would make 75, so the first
    // line ends one octet short of the limit.
    EXPECT_EQ(foldIcsLine(shifted), shifted.substr(0, 73) + "\r\n " + shifted.substr(73) + "\r\n");
    // Every physical line holds at most 74 octets and a four-byte character is never split.
    std::string mixed;
    // Characters of one, three and four octets alternate, so the limit falls at varying places
    // inside them.
    for (int i = 0; i < 300; ++i) mixed += i % 3 ? "\xF0\x9F\x98\x80" : "ab\xE2\x82\xAC";
    const std::string folded = foldIcsLine(mixed);
    size_t start = 0;
    while (start < folded.size()) {
        const size_t end = folded.find("\r\n", start);
        // The length leaves out the CRLF but includes a continuation's leading space.
        EXPECT_LE(end - start, 74u);
        if (end + 2 < folded.size()) {
            // end + 2 is the folding space and end + 3 the first octet of text. An octet of the
            // form 10xxxxxx there would mean a split character.
            EXPECT_NE(static_cast<unsigned char>(folded[end + 3]) & 0xC0, 0x80);
        }
        start = end + 2;
    }
    EXPECT_TRUE(tokenizeIcs(foldIcsLine("D:" + mixed))[0].value == mixed);
}

TEST(IcsText, DatesAndTimes) {
    // One second before the epoch belongs to the day before, so the division into days must round
    // down, not towards zero.
    EXPECT_EQ(icsDate(-1), "19691231");
    EXPECT_EQ(icsUtcTime(0), "19700101T000000Z");
    EXPECT_EQ(icsUtcTime(1704445200), "20240105T090000Z");
}

TEST(IcsText, Durations) {
    // Failing rows expect 0 seconds. Weeks may be mixed with days, but a time unit needs the T
    // before it. The largest week count that fits 64-bit seconds is 15250284452471, so the row
    // with one more must be refused. Another row overflows only when its two parts are added.
    struct {
        const char* text;
        int64_t seconds;
        bool ok;
    } cases[] = {
        {"-PT15M", -900, true},
        {"P1DT2H", 93600, true},
        {"PT1H30M", 5400, true},
        {"P2W", 1209600, true},
        {"P1W2D", 777600, true},
        {" +PT0S\r\n", 0, true},
        {"P1M", 0, false},
        {"PT5", 0, false},
        {"P", 0, false},
        {"PT", 0, false},
        {"-", 0, false},
        {"", 0, false},
        {"1D", 0, false},
        {"PD", 0, false},
        {"P1H", 0, false},
        {"PT1D", 0, false},
        {"PT1H1W", 0, false},
        {"P9223372036854775807S", 0, false},
        {"PT9223372036854775807S", INT64_MAX, true},
        {"PT99999999999999999999S", 0, false},
        {"P15250284452472W", 0, false},
        {"PT9223372036854775807S1S", 0, false},
        {"-PT9223372036854775807S", -INT64_MAX, true},
    };
    for (const auto& c : cases) {
        // Starting from the opposite of the expected answer proves that the function writes the
        // flag on success and on failure.
        bool ok = !c.ok;
        EXPECT_EQ(parseIcsDuration(c.text, &ok), c.seconds) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
    EXPECT_EQ(parseIcsDuration("PT1M"), 60);
}

TEST(IcsText, OffsetsAddressesAndNames) {
    // A sign and four or six digits are required. Other shapes give 0, which the caller cannot
    // tell from a true zero offset.
    EXPECT_EQ(parseUtcOffset("+0530"), 19800);
    EXPECT_EQ(parseUtcOffset("-0800"), -28800);
    EXPECT_EQ(parseUtcOffset("+013045"), 5445);
    EXPECT_EQ(parseUtcOffset(" -0000 "), 0);
    EXPECT_EQ(parseUtcOffset("+053"), 0);
    EXPECT_EQ(parseUtcOffset("0530"), 0);
    EXPECT_EQ(parseUtcOffset("+05:30"), 0);
    // Digits are not checked against a clock's range, so 99 hours and 99 minutes are simply added
    // up.
    EXPECT_EQ(parseUtcOffset("+9999"), 99 * 3600 + 99 * 60);
    EXPECT_EQ(calAddress("  MAILTO:Ann.Lee@Example.ORG  "), "ann.lee@example.org");
    EXPECT_EQ(calAddress("mailto: x@y.z"), "x@y.z");
    EXPECT_EQ(calAddress("urn:uuid:ABC"), "urn:uuid:abc");
    EXPECT_EQ(cnParam(""), "");
    // A double quote cannot stand inside a quoted parameter, so it becomes a single one. In the
    // next check CR and LF each become a space, which keeps a name from starting a new content
    // line.
    EXPECT_EQ(cnParam("Ann \"Boss\" Lee"), ";CN=\"Ann 'Boss' Lee\"");
    EXPECT_EQ(cnParam("Ann\r\nLee"), ";CN=\"Ann  Lee\"");
    EXPECT_EQ(leadingNumber("  -12abc", INT32_MIN, INT32_MAX), -12);
    // A number too long to hold is kept at the nearer bound instead of wrapping.
    EXPECT_EQ(leadingNumber("99999999999999999999999", 0, 100), 100);
    EXPECT_EQ(leadingNumber("-99999999999999999999999", -5, 100), -5);
    EXPECT_EQ(leadingNumber("x1", 1, 9), 1);
}

// A long, escaped, multi-byte text survives folding into an object that libical and python-icalendar read.
TEST(IcsText, FoldedOutputReadsBackInPeers) {
    std::string text = "Agenda; budget, plans \\ caf\xC3\xA9 \xE2\x82\xAC\xF0\x9F\x98\x80\nsecond line";
    for (int i = 0; i < 6; ++i)
        text += " \xC3\xA9t\xC3\xA9 r\xC3\xA9union num\xC3\xA9ro " + std::to_string(i);
    IcsEvent e;
    e.uid = "fold-1@kivo";
    e.summary = text;
    e.description = text + text;
    e.start = 1704445200;
    e.end = e.start + 3600;
    const std::string ics = wrapVcalendar("PUBLISH", {writeVevent(e, "PUBLISH")});

    icalcomponent* cal = icalparser_parse_string(ics.c_str());
    ASSERT_NE(cal, nullptr);
    icalcomponent* ev = icalcomponent_get_first_component(cal, ICAL_VEVENT_COMPONENT);
    ASSERT_NE(ev, nullptr);
    // The whole text is compared, so a fold that lost or split a character would show. The
    // library's string is copied before the component is freed.
    EXPECT_EQ(std::string(icalcomponent_get_summary(ev)), text);
    EXPECT_EQ(std::string(icalcomponent_get_description(ev)), text + text);
    // Frees the whole tree, ev included.
    icalcomponent_free(cal);

    const std::string py = test::runOracle("ics_read.py", ics);
    EXPECT_NE(
        py.find("\"summary\": \"Agenda; budget, plans \\\\ caf\\u00e9 \\u20ac\\ud83d\\ude00\\nsecond line"),
        std::string::npos)
        << py;
    EXPECT_NE(py.find("\"start\": 1704445200"), std::string::npos) << py;
}

}  // namespace
}  // namespace kivo
