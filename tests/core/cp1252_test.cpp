/*
 * Checks that Windows-1252 bytes become UTF-8, and that the five bytes that code page leaves
 * undefined, such as 0x81, come out as the control characters of the same number.
 */
#include "core/cp1252.h"

#include <gtest/gtest.h>

#include "core/utf8.h"

namespace kivo {
namespace {

TEST(Cp1252, ToUtf8) {
    EXPECT_EQ(cp1252ToUtf8("\x80\x81\xE9"), "\xE2\x82\xAC\xC2\x81\xC3\xA9");
    EXPECT_EQ(cp1252ToUtf8("caf\xE9"), "caf\xC3\xA9");
    EXPECT_EQ(cp1252ToUtf8("\x85\x92\x96\x9F"), "\xE2\x80\xA6\xE2\x80\x99\xE2\x80\x93\xC5\xB8");
    EXPECT_EQ(cp1252ToUtf8("\x8D\x8F\x90\x9D\xA0\xFF"), "\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D\xC2\xA0\xC3\xBF");
    EXPECT_EQ(cp1252ToUtf8("plain"), "plain");
    std::string all;
    // The counter is an int, since a char could not reach 256 and end the loop.
    for (int i = 0; i < 256; ++i) all.push_back(char(i));
    EXPECT_TRUE(isUtf8(cp1252ToUtf8(all)));
}

}  // namespace
}  // namespace kivo
