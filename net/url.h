#pragma once
// Web addresses as the HTTP client and the Kivo server link use them.

#include <string>
#include <string_view>

namespace kivo {

struct Url {
    bool tls = true;         // "https://" or no scheme; false for "http://"
    std::string host;        // as written: case kept, not resolved, brackets kept
    int port = 443;          // the scheme's default unless the address names one
    std::string path = "/";  // from the first "/" after the host, query and fragment included
};

// Splits a web address. Raises LinkError "That isn't a web address" when the host comes out empty or the
// address holds credentials ("user@host").
Url parseUrl(std::string_view text);

// The name to resolve: the host, a bracketed IPv6 literal without its brackets (the Host header keeps them).
std::string dialHost(const Url& url);

// A reference (the Location of a redirect, say) resolved against the address it was found at, as RFC 3986
// section 5.2 says: absolute references stand, "//host/..." keeps the scheme, "/path" keeps scheme and
// host, relative paths merge with the base's directory; "." and ".." segments are removed.
std::string resolveUrl(std::string_view base, std::string_view reference);

// The base address of a Kivo server from what the user typed: with a scheme (https by default), without
// "/index.php", "/api.php", query, fragment or trailing "/". Raises LinkError when the text is empty.
std::string normalizeServerAddress(std::string_view text);

}  // namespace kivo
