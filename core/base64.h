#pragma once
// Base64 (RFC 4648, standard alphabet) for MIME bodies, encoded words, SASL and stored secrets.

#include <string>
#include <string_view>

namespace kivo {

// Padded with "=", no line breaks.
std::string base64Encode(std::string_view bytes);
// Lenient: bytes outside the alphabet are skipped, the first "=" ends the data, a last incomplete group
// gives only its whole bytes.
std::string base64Decode(std::string_view text);

}  // namespace kivo
