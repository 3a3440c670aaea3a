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
}

}  // namespace
}  // namespace kivo
