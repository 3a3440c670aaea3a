/*
 * Pins quoted-printable decoding, where a malformed escape stays as written.
 */
#include "core/quoted_printable.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

TEST(QuotedPrintable, Decode) {
    struct {
        const char* text;
        // Header words write a space as an underscore; in body text an underscore is itself.
        bool underscoreIsSpace;
        // In "==41" the first "=" begins no escape and is kept, then "=41" gives "A".
        const char* bytes;
    } cases[] = {
        {"a=\r\nb=3D=3d", false, "ab=="},
        {"soft=\nbreak", false, "softbreak"},
        {"caf=C3=A9", false, "caf\xC3\xA9"},
        {"a_b", true, "a b"},
        {"a_b", false, "a_b"},
        {"=", false, "="},
        {"x=4", false, "x=4"},
        {"=G1", false, "=G1"},
        {"=\r", false, "=\r"},
        {"=\rX", false, "=\rX"},
        {"==41", false, "=A"},
        {"", false, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(qpDecode(c.text, c.underscoreIsSpace), c.bytes) << c.text;
}

}  // namespace
}  // namespace kivo
