#pragma once
// IMAP folder names in modified UTF-7 (RFC 3501, 5.1.3). The name on the server stays the folder's key
// everywhere; the decoded name is only shown.

#include <string>
#include <string_view>

namespace kivo {

// Never fails: what cannot be decoded passes through unchanged.
std::string decodeImapUtf7(std::string_view name);
// Never fails: bytes that are not UTF-8 become U+FFFD.
std::string encodeImapUtf7(std::string_view name);

}  // namespace kivo
