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

// Splits a web address. Raises LinkError "That isn't a web address" when the host comes out empty.
Url parseUrl(std::string_view text);

// The base address of a Kivo server from what the user typed: with a scheme (https by default), without
// "/index.php", "/api.php", query, fragment or trailing "/". Raises LinkError when the text is empty.
std::string normalizeServerAddress(std::string_view text);

}  // namespace kivo
