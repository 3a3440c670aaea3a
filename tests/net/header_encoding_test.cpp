/*
 * Checks, with exact expected strings, how text, display names, addresses and message ids are
 * written into mail headers. The encoding tests run both ways: they encode, then wordInputs takes
 * the encoded words apart again, so a test can see where the text was cut and that the pieces
 * joined give back the input. The other tests compare the finished header text or the error
 * directly.
 */
#include "net/header_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base64.h"
#include "core/error.h"
#include "core/text.h"
#include "tests/support/repeat.h"

namespace kivo {
namespace {

using test::repeat;

// The input bytes of each encoded word, in order.
std::vector<std::string> wordInputs(const std::string& encoded) {
    std::vector<std::string> inputs;
    for (const auto& word : splitWords(encoded)) {
        // The prefix is 10 characters and the suffix 2, so the base64 part starts at 10 and is 12
        // shorter than the word. Plain text among the words fails here.
        EXPECT_EQ(word.rfind("=?UTF-8?B?", 0), 0u) << word;
        EXPECT_EQ(word.substr(word.size() - 2), "?=") << word;
        inputs.push_back(base64Decode(word.substr(10, word.size() - 12)));
    }
    return inputs;
}

TEST(EncodeWord, LeavesPrintableAsciiAlone) {
    EXPECT_EQ(encodeWord("Re: Meeting at 10:30"), "Re: Meeting at 10:30");
    EXPECT_EQ(encodeWord(""), "");
    std::string longAscii(300, 'a');
    EXPECT_EQ(encodeWord(longAscii), longAscii);
    EXPECT_EQ(encodeWord("a\tb"), "=?UTF-8?B?" + base64Encode("a\tb") + "?=");  // TAB is encoded, text whole
}

TEST(EncodeWord, CutsWordsOnCharacterBoundaries) {
    std::string text = repeat("\xc3\xa9", 50);  // 100 bytes of two-byte characters
    std::string encoded = encodeWord(text);
    auto inputs = wordInputs(encoded);
    ASSERT_EQ(inputs.size(), 3u);
    // A word takes up to 45 bytes, but 45 would split a two-byte character, so the cut moves back
    // to 44. The 100 bytes become 44 + 44 + 12.
    EXPECT_EQ(inputs[0].size(), 44u);
    EXPECT_EQ(inputs[1].size(), 44u);
    EXPECT_EQ(inputs[2].size(), 12u);
    EXPECT_EQ(inputs[0] + inputs[1] + inputs[2], text);
    EXPECT_NE(encoded.find("?=\r\n =?UTF-8?B?"), std::string::npos);
    // A full 45-byte chunk gives a 72-character word.
    EXPECT_EQ(splitWords(encodeWord(repeat("\x01", 90)))[0].size(), 72u);
}

TEST(EncodeWord, AlwaysProgressesOnBytesThatAreNotUtf8) {
    std::string text = repeat("\x80", 100);  // only continuation bytes: no place to cut
    auto inputs = wordInputs(encodeWord(text));
    ASSERT_EQ(inputs.size(), 3u);
    EXPECT_EQ(inputs[0] + inputs[1] + inputs[2], text);
}

TEST(EncodeHeaderText, EncodesPrintableTextTooLongForALine) {
    EXPECT_EQ(encodeHeaderText("Short subject"), "Short subject");
    // 2000 bytes of printable ASCII, which encodeWord would return unchanged. Mail lines may hold
    // at most 998 characters, so here length alone forces encoding.
    std::string text = repeat("word ", 400);
    std::string encoded = encodeHeaderText(text);
    std::string decoded;
    for (const auto& input : wordInputs(encoded)) decoded += input;
    EXPECT_EQ(decoded, text);
}

TEST(HeaderValue, DropsLineBreaks) {
    EXPECT_EQ(headerValue("Hello\r\nBcc: eve@example.test\n\r"), "HelloBcc: eve@example.test");
}

TEST(FormatAddress, WritesNamesPlainQuotedOrEncoded) {
    // Names are trimmed, and a blank one leaves the bare address. A comma or dot needs quotes,
    // inside which quotes and backslashes are escaped. Line breaks are dropped first, so "Ann\r\n
    // Lee" keeps just its space and stays unquoted.
    struct Case {
        Address address;
        std::string expected;
    } cases[] = {
        {{"", "a@example.test"}, "a@example.test"},
        {{" \t ", "a@example.test"}, "a@example.test"},
        {{"  Ann Lee ", "ann@example.test"}, "Ann Lee <ann@example.test>"},
        {{"Lee, Ann", "ann@example.test"}, "\"Lee, Ann\" <ann@example.test>"},
        {{"J. R. Smith", "j@example.test"}, "\"J. R. Smith\" <j@example.test>"},
        {{"Say \"hi\" \\ bye", "s@example.test"}, "\"Say \\\"hi\\\" \\\\ bye\" <s@example.test>"},
        {{"Zo\xc3\xab", "zoe@example.test"},
         "=?UTF-8?B?" + base64Encode("Zo\xc3\xab") + "?= <zoe@example.test>"},
        {{"Ann\r\n Lee", "ann@example.test"}, "Ann Lee <ann@example.test>"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatAddress(c.address), c.expected) << c.address.name;
}

TEST(FormatAddress, RefusesAddressesThatCouldBreakTheHeader) {
    // The length 9 keeps the NUL after the eight characters of the address; a plain literal would
    // end before it.
    for (std::string email :
         std::vector<std::string>{"a@x.test\r\nBcc: e@x.test", "a@x.test>", "<a@x.test", "a b@x.test",
                                  std::string("a@x.test\0", 9), "a\t@x.test"}) {
        try {
            formatAddress({"Name", email});
            ADD_FAILURE() << "accepted " << email;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), ("Invalid address: " + email).c_str());
        }
    }
}

TEST(AddressHeader, OneMailboxPerLine) {
    // Without addresses there is no header line at all, not an empty "To:".
    EXPECT_EQ(addressHeader("To", {}), "");
    EXPECT_EQ(addressHeader("Cc", {{"Ann", "ann@example.test"}, {"", "bob@example.test"}}),
              "Cc: Ann <ann@example.test>,\r\n bob@example.test\r\n");
}

TEST(CollectMessageIds, KeepsWellFormedItems) {
    EXPECT_EQ(collectMessageIds("<a1> junk <c d> <f2>"), "<a1> <f2>");
    // A second "<" starts the item over, so the text before it is lost and "<b1>" survives.
    EXPECT_EQ(collectMessageIds("<a<b1>"), "<b1>");
    EXPECT_EQ(collectMessageIds("<> <\xc3\xa9@x> <unclosed"), "");
    EXPECT_EQ(collectMessageIds("no ids here"), "");
    // With its brackets an item may have 250 characters; the one with 249 inside has 251 and is
    // dropped.
    std::string longest = "<" + std::string(248, 'x') + ">";
    EXPECT_EQ(collectMessageIds(longest + "<" + std::string(249, 'y') + ">"), longest);
}

TEST(CollectMessageIds, StopsOncePastEightThousandBytes) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "<" + std::to_string(100 + i) + std::string(245, 'x') + "> ";
    std::string ids = collectMessageIds(text);
    // The size is tested before an item is added: 31 items make 31 * 250 + 30 = 7780, so one more
    // is taken, giving 7780 + 1 + 250 = 8031.
    EXPECT_EQ(ids.size(), 8031u);  // 32 items of 250 characters and 31 spaces
    EXPECT_EQ(splitWords(ids).size(), 32u);
}

}  // namespace
}  // namespace kivo
