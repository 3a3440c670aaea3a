#include "ui/wide_text.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

TEST(WideText, ConvertsBothWays) {
    EXPECT_EQ(toWide(""), u"");
    EXPECT_EQ(toUtf8(u""), "");
    EXPECT_EQ(toWide("\xC3\xA9"), u"\u00e9");
    EXPECT_EQ(toUtf8(u"\u00e9"), "\xC3\xA9");
    EXPECT_EQ(toWide("a\xF0\x9F\x98\x80z"), u"a\U0001F600z");  // a surrogate pair
    EXPECT_EQ(toUtf8(u"a\U0001F600z"), "a\xF0\x9F\x98\x80z");
}

TEST(WideText, ReplacesMalformedInput) {
    EXPECT_EQ(toWide("a\xFFz"), u"a\uFFFDz");
    EXPECT_EQ(toWide("\xC3"), u"\uFFFD");                      // cut short
    EXPECT_EQ(toWide("\xC0\x80"), u"\uFFFD\uFFFD");            // overlong
    EXPECT_EQ(toWide("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // an encoded surrogate
    EXPECT_EQ(toUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    // A lone low half, and a high half with no low one after it (at the end, before a letter).
    EXPECT_EQ(toUtf8(u"a" + std::u16string(1, char16_t(0xDC00)) + u"b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(toUtf8(u"x" + std::u16string(1, char16_t(0xDBFF)) + u"y" + std::u16string(1, char16_t(0xD83D))),
              "x\xEF\xBF\xBDy\xEF\xBF\xBD");
}

TEST(WideText, EncodesEveryWidthOfCharacter) {
    // One, two, three and four bytes at the edges of each width, side by side.
    EXPECT_EQ(toUtf8(u"\u007f\u0080\u07ff\u0800\uffff\U00010000\U0010FFFF"),
              "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF");
    const std::u16string mixed = u"Caf\u00e9 \u2014 \U0001F600 na\u00efve";
    EXPECT_EQ(toWide(toUtf8(mixed)), mixed);
}

TEST(WideText, LongTextsConvertAtEveryPlaceOfABlock) {
    // Runs of ASCII go sixteen bytes at a time: a character or an ill-formed byte at each place of a block
    // comes out as it does alone.
    for (const std::string piece : {"\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xFF", "\xC3"}) {
        for (size_t at = 0; at < 40; ++at) {
            SCOPED_TRACE(at);
            const std::string text = std::string(at, 'a') + piece + std::string(40, 'z');
            const std::u16string wide = toWide(text);
            EXPECT_EQ(wide, std::u16string(at, u'a') + toWide(piece) + std::u16string(40, u'z'));
            EXPECT_EQ(wideLength(text), wide.size());
            std::u16string written(wide.size(), u'-');
            writeWide(text, written.data());
            EXPECT_EQ(written, wide);
            EXPECT_EQ(utf8Length(wide), toUtf8(wide).size());
        }
    }
}

}  // namespace
}  // namespace kivo
