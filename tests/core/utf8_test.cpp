/*
 * Checks the UTF-8 helpers at the edges of the encoding: a quick test of form, an encoder for one
 * code point, and two repairs that put U+FFFD in place of what is not allowed. The quick test is
 * looser than the repair, so text that passes it can still be changed by validUtf8. The repair is
 * compared with fixed cases first and then with Python's decoder over random bytes.
 */
#include "core/utf8.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "core/hex.h"
#include "tests/support/child_process.h"

namespace kivo {
namespace {

// The lead byte sets the length and the rest must be continuation bytes; the value itself is not
// judged. So \xED\xA0\x80 passes here, while validUtf8 turns the same bytes into three replacement
// characters.
TEST(Utf8, WellFormedByLeadByte) {
    struct {
        std::string_view bytes;
        bool ok;
    } cases[] = {
        {"", true},
        {"plain ascii text, long enough for the fast path", true},
        {"caf\xC3\xA9", true},
        {"\xE2\x82\xAC", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xED\xA0\x80", true},      // an encoded surrogate passes
        {"\xE0\x80\x80", true},      // a three-byte overlong form passes
        {"\xF7\xBF\xBF\xBF", true},  // above U+10FFFF with an F5-F7 lead passes
        {"\xC0\x80", false},
        {"\xC1\xBF", false},
        {"ab\xC3", false},  // cut at the end
        {"\x80", false},
        {"\xE2\x82", false},
        {"\xE2\x28\xA1", false},
        {"\xF8\x88\x80\x80\x80", false},
        {"\xFF", false},
        {"0123456789abcdef\xC3", false},  // fault after a run of ASCII
        {std::string_view("a\0b", 3), true},
    };
    for (const auto& c : cases) EXPECT_EQ(isUtf8(c.bytes), c.ok) << testing::PrintToString(c.bytes);
}

// Code points from 0x80 take two bytes, from 0x800 three and from 0x10000 four. 0x20AC is 0010
// 000010 101100 in bits, which gives E2 82 AC. Surrogates are encoded like other values, and a
// number above 0x10FFFF adds nothing.
TEST(Utf8, Append) {
    struct {
        uint32_t cp;
        std::string_view bytes;
    } cases[] = {
        {0, std::string_view("\0", 1)},
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x20AC, "\xE2\x82\xAC"},
        {0xD800, "\xED\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0x110000, ""},
        {0xFFFFFFFF, ""},
    };
    for (const auto& c : cases) {
        // Starting from x shows that the bytes are appended and earlier text is kept.
        std::string out = "x";
        appendUtf8(out, c.cp);
        EXPECT_EQ(out, "x" + std::string(c.bytes)) << c.cp;
    }
}

// A cut but possible start gives one mark, and a byte that can't continue what came before gives
// its own. \xE2\x82 is a good start, so one mark; after \xE0 the next byte must be at least \xA0,
// so \xE0\x80\xAF gives three.
TEST(Utf8, InvalidPartsBecomeReplacementCharacters) {
    const std::string r = "\xEF\xBF\xBD";
    struct {
        std::string_view bytes;
        std::string text;
    } cases[] = {
        {"", ""},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {"\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF", "\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF"},
        {"a\xED\xA0\x80z", "a" + r + r + r + "z"},  // a surrogate
        {"\xE0\x80\xAF", r + r + r},                // overlong
        {"\xC0\xAF", r + r},
        {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
        {"\xF5\x80", r + r},
        {"\xE2\x82", r},         // cut at the end: one for the whole start
        {"\xE2\x82z", r + "z"},  // cut in the middle
        {"\xF0\x9F\x98", r},
        {"\x80\xBF", r + r},
        {"0123456789abcdef\xFF", "0123456789abcdef" + r},
    };
    for (const auto& c : cases)
        EXPECT_EQ(validUtf8(std::string(c.bytes)), c.text) << testing::PrintToString(c.bytes);
}

// Tab, CR, LF and \x7F stay, while the other control bytes become one mark each, just as broken
// bytes do. The explicit lengths keep what follows a NUL in the literal.
TEST(Utf8, PlainTextHoldsNoControlCharacters) {
    const std::string r = "\xEF\xBF\xBD";
    struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"plain\ttext\r\nlines \x7F", "plain\ttext\r\nlines \x7F"},
        {std::string("a\0b", 3), "a" + r + "b"},
        {"\x01\x1B[0m\x1F", r + r + "[0m" + r},
        {std::string("ill\xFF\0formed\xC3", 12), "ill" + r + r + "formed" + r},
    };
    for (const auto& c : cases) EXPECT_EQ(validPlainText(c.bytes), c.text) << testing::PrintToString(c.bytes);
}

// Python's decoder with "replace" as the oracle, over random texts made of the bytes where the forms differ.
TEST(Utf8, ReplacesAsPythonDoes) {
    const unsigned char pool[] = {'a',  0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF,
                                  0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
    // The fixed seed gives the same samples in each run, so a failure can be repeated.
    std::mt19937 random(13);
    std::vector<std::string> samples;
    std::string input;
    for (int i = 0; i < 2000; ++i) {
        std::string s;
        for (size_t n = random() % 9; n > 0; --n) s.push_back(char(pool[random() % sizeof pool]));
        // Hex keeps each sample on one line of plain ASCII, whatever its bytes. An empty sample
        // becomes an empty line, which Python answers with an empty line, so samples and answers
        // stay in step.
        input += hexEncode(s) + "\n";
        samples.push_back(std::move(s));
    }
    auto python = test::runProgram(
        {"python3", "-c",
         "import sys\nfor line in sys.stdin:\n"
         "    print(bytes.fromhex(line.strip()).decode('utf-8', 'replace').encode('utf-8').hex())"},
        30000, input);
    ASSERT_EQ(python.exitCode, 0) << python.output;
    std::istringstream lines(python.output);
    std::string expected;
    for (const auto& s : samples) {
        ASSERT_TRUE(std::getline(lines, expected));
        EXPECT_EQ(hexEncode(validUtf8(s)), expected) << testing::PrintToString(s);
    }
}

}  // namespace
}  // namespace kivo
