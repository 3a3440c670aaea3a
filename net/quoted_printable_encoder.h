#pragma once
// Quoted-printable encoding (RFC 2045) of the text bodies of outgoing mail.

#include <string>
#include <string_view>

namespace kivo {

// Line breaks become CRLF; "=", control bytes and bytes from 0x80 up become "=XX"; lines are cut with soft
// breaks so none is longer than 76 characters, and no line (the last one included) ends in a literal space
// or TAB.
std::string encodeQuotedPrintable(std::string_view text);

}  // namespace kivo
