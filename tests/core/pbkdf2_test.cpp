/*
 * Compares derived keys, written as hex, with known answers, and checks that impossible parameters
 * raise an error.
 */
#include "core/pbkdf2.h"

#include <gtest/gtest.h>

#include "core/hex.h"
#include "tests/support/error_text.h"

namespace kivo {
namespace {

// The published PBKDF2-HMAC-SHA256 vectors (RFC 7914 and the widely used set built on RFC 6070's inputs).
TEST(Pbkdf2, KnownAnswers) {
    struct {
        const char* password;
        const char* salt;
        int iterations;
        // Counted in bytes, so key has twice as many hex digits. SHA-256 yields 32 bytes a block,
        // so 40 and 64 both need a second block, and 40 uses only the first 8 bytes of it.
        int length;
        const char* key;
    } cases[] = {
        {"password", "salt", 1, 32, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
        {"password", "salt", 4096, 32, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 40,
         "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9"},
        {"passwd", "salt", 1, 64,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77ef317c7"
         "1b845b1"
         "e30bd509112041d3a19783"},
        {"Password", "NaCl", 80000, 64,
         "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56a1d425a1225833549adb841b51c9b3176a2"
         "72bdebba1"
         "d078478f62b397f33c8d"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hexEncode(pbkdf2HmacSha256(c.password, c.salt, c.iterations, c.length)), c.key)
            << c.password;
}

TEST(Pbkdf2, RefusesWhatCannotBeDerived) {
    // Zero iterations and zero length are both refused by throwing, so a caller does not get an
    // empty key back. The message is the same for both and does not tell which argument was wrong.
    EXPECT_EQ(test::errorText([] { pbkdf2HmacSha256("1234", "salt", 0, 32); }), "PIN hashing failed");
    EXPECT_EQ(test::errorText([] { pbkdf2HmacSha256("1234", "salt", 1, 0); }), "PIN hashing failed");
}

}  // namespace
}  // namespace kivo
