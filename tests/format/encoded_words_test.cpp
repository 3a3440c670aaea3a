#include "format/encoded_words.h"

#include <gtest/gtest.h>

#include "core/base64.h"
#include "core/hex.h"
#include "core/text.h"
#include "tests/support/repeat.h"

namespace kivo {
namespace {

// Every byte as "=XX".
std::string qpEncodeAll(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) out += "=" + upper(hexEncode(std::string(1, char(c))));
    return out;
}

TEST(EncodedWords, DecodeHeader) {
    struct {
        std::string_view raw;
        std::string_view text;
    } cases[] = {
        {"", ""},
        {" \t\r\n ", ""},
        {"Hello\r\n\t  world", "Hello world"},
        {"one\r\n two\n three", "one two three"},
        {"a\rb", "ab"},
        {"=?UTF-8?B?w6l0w6kgMjAyNA==?=", "\xC3\xA9t\xC3\xA9 2024"},
        {"=?iso-8859-1?Q?Caf=E9_cr=E8me?=", "Caf\xC3\xA9 cr\xC3\xA8me"},
        {"=?utf-8?q?caf=C3=A9?=", "caf\xC3\xA9"},
        {"=?utf-8?b?Y2Fmw6k=?=", "caf\xC3\xA9"},
        {"=?utf-8?X?a_b?=", "a b"},                  // an unknown letter decodes as Q
        {"=?utf-8?BB?Y2Fm?=", "=?utf-8?BB?Y2Fm?="},  // a two-letter encoding stays literal
        {"=?utf-8?Q?a?= =?utf-8?Q?b?=", "ab"},
        {"=?utf-8?Q?a?=\r\n =?utf-8?Q?b?=", "ab"},
        {"=?utf-8?Q?a?=\t\t=?utf-8?Q?b?=", "ab"},
        {"=?utf-8?Q?a?= and text", "a and text"},
        {"text =?utf-8?Q?b?=", "text b"},
        {"=?utf-8*en?Q?caf=C3=A9?=", "caf\xC3\xA9"},
        {"=?\?Q?caf=C3=A9?=", "caf\xC3\xA9"},  // an empty charset: UTF-8 when it is
        {"=?\?Q?caf=E9?=", "caf\xC3\xA9"},     // else Windows-1252
        {"=?x-unknown?Q?caf=E9?=", "caf\xC3\xA9"},
        {"=? =?utf-8?Q?word?=", "=? word"},
        {"=?utf-8?Q?open", "=?utf-8?Q?open"},
        {"=?utf-8?Q?first =?utf-8?Q?second?=", "first =?utf-8?Q?second"},
        {"caf\xE9 cr\xE8me", "caf\xC3\xA9 cr\xC3\xA8me"},
        {"  d\xC3\xA9j\xC3\xA0 vu  ", "d\xC3\xA9j\xC3\xA0 vu"},
        {"=?koi8-r?B?8NLJ18XU?=", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        {"=?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?=", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
        {"=?utf-8?Q?\?=", ""},
        {"=?utf-8?B?/w==?=", "\xC3\xBF"},  // undecodable bytes end as Windows-1252
        // Adjacent words in one charset and encoding are decoded together.
        {"=?utf-8?Q?caf=C3?= =?UTF-8?q?=A9?=", "caf\xC3\xA9"},
        {"=?utf-8?B?Y2Fmww==?=\r\n =?utf-8?B?qQ==?=", "caf\xC3\xA9"},
        {"=?iso-8859-1?Q?caf=E9?= =?utf-8?Q?=C3=A9?=", "caf\xC3\xA9\xC3\xA9"},
        {"=?utf-8?Q?caf=C3?= x =?utf-8?Q?=A9?=", "caf\xC3\x83 x \xC2\xA9"},  // not adjacent
        // Nothing invalid comes out, not even what the lenient first check lets through.
        {"a\xED\xA0\x80z", "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz"},
        {"=?utf-8?Q?=F4=90=80=80?=", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeHeader(c.raw), c.text) << testing::PrintToString(c.raw);
}

// A character split across two words at any byte, in either encoding, comes out whole.
TEST(EncodedWords, CharactersSplitAcrossWordsComeOutWhole) {
    for (std::string text : {"caf\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC",
                             "a\xF0\x9F\x98\x80"
                             "b"}) {
        for (size_t cut = 1; cut < text.size(); ++cut) {
            std::string a = text.substr(0, cut), b = text.substr(cut);
            std::string q = "=?utf-8?Q?" + qpEncodeAll(a) + "?= =?utf-8?Q?" + qpEncodeAll(b) + "?=";
            std::string bWords =
                "=?utf-8?B?" + base64Encode(a) + "?=\r\n\t=?utf-8?B?" + base64Encode(b) + "?=";
            EXPECT_EQ(decodeHeader(q), text) << q;
            EXPECT_EQ(decodeHeader(bWords), text) << bWords;
        }
    }
}

// Hostile values of over a MiB, whose words never close, come back as they are without a hang.
TEST(EncodedWords, UnclosedWordsAreReadInOnePass) {
    const std::string open = test::repeat("=?a", 400000), closedLate = open + "?=";
    EXPECT_EQ(decodeHeader(open), open);
    EXPECT_EQ(decodeHeader(closedLate), closedLate);
    EXPECT_EQ(decodeHeader(open + " =?utf-8?Q?caf=C3=A9?="), open + " caf\xC3\xA9");
}

}  // namespace
}  // namespace kivo
