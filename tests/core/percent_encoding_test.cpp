#include "core/percent_encoding.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

TEST(PercentEncoding, Decode) {
    EXPECT_EQ(percentDecode("%41%4g%"), "A%4g%");
    EXPECT_EQ(percentDecode("a+b%20c"), "a+b c");
    EXPECT_EQ(percentDecode("%e2%82%AC"), "\xE2\x82\xAC");
    EXPECT_EQ(percentDecode("%4"), "%4");
    EXPECT_EQ(percentDecode(""), "");
}

}  // namespace
}  // namespace kivo
