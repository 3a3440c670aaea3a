#pragma once
// Quoted-printable decoding: MIME bodies, and the Q form of encoded header words.

#include <string>
#include <string_view>

namespace kivo {

// "=" and two hex digits give that byte, "=" before LF or CR LF is a soft line break, any other "=" stays.
// With `underscoreIsSpace` (the Q encoding of header words) "_" becomes a space.
std::string qpDecode(std::string_view text, bool underscoreIsSpace = false);

}  // namespace kivo
