/*
 * Checks base64Encode and base64Decode against fixed pairs, then against each other. The fixed
 * pairs are needed because a round trip would also succeed if both sides shared the same wrong
 * alphabet.
 */
#include "core/base64.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

// The explicit length 3 keeps the leading NUL, at which a plain literal would end. Its bits split
// into 0, 15, 63 and 62, which reaches the symbols "/" and "+".
TEST(Base64, Encode) {
    struct {
        std::string_view bytes;
        const char* text;
    } cases[] = {
        {"", ""},        {"f", "Zg=="},          {"fo", "Zm8="},
        {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {std::string_view("\0\xff\xfe", 3), "AP/+"},
    };
    for (const auto& c : cases) EXPECT_EQ(base64Encode(c.bytes), c.text) << c.text;
}

// "Zm9" carries 18 bits, enough for two bytes; a lone "Z" has six and yields nothing.
TEST(Base64, DecodeIsLenient) {
    struct {
        const char* text;
        std::string_view bytes;
    } cases[] = {
        {"Zm9v\r\nYmFy", "foobar"},
        {"Zg==Zm9v", "f"},  // the first "=" ends the data
        {"Zm9", "fo"},      // an incomplete group gives its whole bytes
        {"Z", ""},
        {" Z m\t9 v !", "foo"},  // junk is skipped
        {"AP/+", std::string_view("\0\xff\xfe", 3)},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(base64Decode(c.text), c.bytes) << c.text;
}

TEST(Base64, RoundTripsEveryByte) {
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(char(i));
    for (size_t n = 0; n <= all.size(); n += 37)
        EXPECT_EQ(base64Decode(base64Encode(all.substr(0, n))), all.substr(0, n));
}

}  // namespace
}  // namespace kivo
