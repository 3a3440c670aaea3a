#include "net/quoted_printable_encoder.h"

#include <gtest/gtest.h>

#include <string>

#include "core/quoted_printable.h"
#include "core/text.h"

namespace kivo {
namespace {

TEST(EncodeQuotedPrintable, Table) {
    struct Case {
        std::string text, expected;
    } cases[] = {
        {"", ""},
        {"a\nb\rc\r\nd", "a\r\nb\r\nc\r\nd"},
        {"end \nnext\t\r\n", "end=20\r\nnext=09\r\n"},
        {"1=1 caf\xc3\xa9", "1=3D1 caf=C3=A9"},
        // The end of the text ends a line too: the writer puts a line break or a boundary after it.
        {"trailing space ", "trailing space=20"},
        {"tab\t", "tab=09"},
        {std::string(80, 'x'), std::string(75, 'x') + "=\r\n" + std::string(5, 'x')},
        // An escape is never split by a soft break.
        {std::string(74, 'x') + "\xc3\xa9", std::string(74, 'x') + "=\r\n=C3=A9"},
        // A space taken back before a line break is escaped on a new line when the old one is full.
        {std::string(74, 'x') + " \n", std::string(74, 'x') + "=\r\n=20\r\n"},
        {".\nFrom here\n", ".\r\nFrom here\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(encodeQuotedPrintable(c.text), c.expected) << c.text;
}

TEST(EncodeQuotedPrintable, RoundTripsWithShortLines) {
    std::string text;
    for (int i = 0; i < 4000; ++i) text += static_cast<char>((i * 7919) % 256);
    text += "\r\nlast line with space \r\n";
    std::string encoded = encodeQuotedPrintable(text);
    for (const auto& line : split(replaceAll(encoded, "\r\n", "\n"), '\n')) {
        EXPECT_LE(line.size(), 76u);
        if (!line.empty()) {
            EXPECT_TRUE(line.back() != ' ' && line.back() != '\t') << line;
        }
    }
    std::string normalized = replaceAll(replaceAll(replaceAll(text, "\r\n", "\n"), "\r", "\n"), "\n", "\r\n");
    EXPECT_EQ(qpDecode(encoded), normalized);
}

}  // namespace
}  // namespace kivo
