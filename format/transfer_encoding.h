#pragma once
// Content-Transfer-Encoding of body parts.

#include <string>
#include <string_view>

namespace kivo {

// Body bytes decoded by a lower-case encoding name: base64 and quoted-printable are undone leniently,
// anything else (7bit, 8bit, binary, unknown names) comes back unchanged.
std::string transferDecode(std::string_view body, std::string_view encoding);

}  // namespace kivo
