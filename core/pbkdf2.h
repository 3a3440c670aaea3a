#pragma once
// PBKDF2 with HMAC-SHA256 (RFC 8018): a key stretched from a password, for the PIN verifier.

#include <string>
#include <string_view>

namespace kivo {

// `length` bytes derived from the password and salt in `iterations` rounds. Raises Error "PIN hashing
// failed" when the derivation cannot be done.
std::string pbkdf2HmacSha256(std::string_view password, std::string_view salt, int iterations, int length);

}  // namespace kivo
