#include "core/utf8.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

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
        std::string out = "x";
        appendUtf8(out, c.cp);
        EXPECT_EQ(out, "x" + std::string(c.bytes)) << c.cp;
    }
}

}  // namespace
}  // namespace kivo
