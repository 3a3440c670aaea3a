#pragma once
// Bytes written as hexadecimal text: certificate pins, window placements, random ids.

#include <string>
#include <string_view>

namespace kivo {

// Two lower-case hexadecimal characters for each byte.
std::string hexEncode(std::string_view bytes);

}  // namespace kivo
