/*
 * Pins percent-encoding and its undoing, byte by byte.
 */
#include "core/percent_encoding.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

TEST(PercentEncoding, Decode) {
    // "%4g" and the final "%" lack two hex digits and stay as written.
    EXPECT_EQ(percentDecode("%41%4g%"), "A%4g%");
    EXPECT_EQ(percentDecode("a+b%20c"), "a+b c");
    EXPECT_EQ(percentDecode("%e2%82%AC"), "\xE2\x82\xAC");
    EXPECT_EQ(percentDecode("%4"), "%4");
    EXPECT_EQ(percentDecode(""), "");
}

TEST(PercentEncoding, EncodeKeepsUnreservedAndEscapesEveryOtherByte) {
    // The flag chooses how a space is written: "+" when true, "%20" when false.
    EXPECT_EQ(percentEncode("a b&c=d/\xC3\xA9", true), "a+b%26c%3Dd%2F%C3%A9");
    EXPECT_EQ(percentEncode("a b&c", false), "a%20b%26c");
    EXPECT_EQ(percentEncode("A-z_0.9~"), "A-z_0.9~");
    EXPECT_EQ(percentEncode(std::string("\0\n+%", 4)), "%00%0A%2B%25");
    EXPECT_EQ(percentEncode(""), "");
}

}  // namespace
}  // namespace kivo
