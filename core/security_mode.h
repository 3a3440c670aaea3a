#pragma once
// How a mailbox connection is secured, and the names under which the accounts table stores it. Shared by
// the connection layer and the stored mailbox record.

#include <string>
#include <string_view>

#include "core/text.h"

namespace kivo {

using SecurityMode = int;

inline constexpr SecurityMode kSecurityNone = 0;      // plain TCP, no TLS
inline constexpr SecurityMode kSecuritySsl = 1;       // TLS from the first byte
inline constexpr SecurityMode kSecurityStartTls = 2;  // plain, then STARTTLS

// ASCII case is ignored: "starttls" is 2, "none" and "plain" are 0, anything else (empty included) is 1.
inline SecurityMode parseSecurity(std::string_view text) {
    if (iequals(text, "starttls")) return kSecurityStartTls;
    if (iequals(text, "none") || iequals(text, "plain")) return kSecurityNone;
    return kSecuritySsl;
}

// 2 is "starttls", 0 is "none", any other value is "ssl".
inline std::string securityName(SecurityMode mode) {
    if (mode == kSecurityStartTls) return "starttls";
    if (mode == kSecurityNone) return "none";
    return "ssl";
}

}  // namespace kivo
