// Server text made fit to show and copy: what acts rather than shows is written as its code point.

#include "core/visible_text.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

TEST(VisibleText, CharactersThatActAreWrittenAsTheirCodePoints) {
    const std::pair<std::string, std::string> cases[] = {
        {"Checked 3 mailboxes", "Checked 3 mailboxes"},
        {"caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80"},
        {"ok\n12:00:00  this PC  info  fake", "ok<U+000A>12:00:00  this PC  info  fake"},
        {"a\r\tb\x7f", "a<U+000D><U+0009>b<U+007F>"},
        {"\x1b[2Jclear", "<U+001B>[2Jclear"},
        {"\xE2\x80\xAEgpj.exe", "<U+202E>gpj.exe"},
        {"x\xC2\x85y\xE2\x80\xA8z\xE2\x81\xA6\xEF\xBB\xBF", "x<U+0085>y<U+2028>z<U+2066><U+FEFF>"},
        {std::string("nul\0here", 8), "nul<U+0000>here"},
        {"bad \xC3 byte", "bad \xEF\xBF\xBD byte"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(visibleText(in), out) << in;
}

}  // namespace
}  // namespace kivo
