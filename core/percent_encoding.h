#pragma once
// Percent encoding, as in RFC 2231 parameter values, URLs and form bodies.

#include <string>
#include <string_view>

namespace kivo {

// "%" and two hex digits give that byte; any other "%" stays, and "+" stays "+".
std::string percentDecode(std::string_view text);

// Letters, digits, "-._~" and the bytes of `alsoPlain` stay; every other byte becomes "%" and two
// upper-case hex digits. With `spaceAsPlus` a space becomes "+", as HTML forms send it.
std::string percentEncode(std::string_view text, bool spaceAsPlus = false, std::string_view alsoPlain = {});

}  // namespace kivo
