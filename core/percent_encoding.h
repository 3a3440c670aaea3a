#pragma once
// Percent decoding, as in RFC 2231 parameter values and URLs.

#include <string>
#include <string_view>

namespace kivo {

// "%" and two hex digits give that byte; any other "%" stays, and "+" stays "+".
std::string percentDecode(std::string_view text);

}  // namespace kivo
