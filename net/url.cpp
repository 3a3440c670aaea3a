#include "net/url.h"

#include <climits>

#include "core/error.h"
#include "core/text.h"

namespace kivo {

Url parseUrl(std::string_view text) {
    Url url;
    if (istartsWith(text, "https://")) {
        text.remove_prefix(8);
    } else if (istartsWith(text, "http://")) {
        text.remove_prefix(7);
        url.tls = false;
        url.port = 80;
    }
    std::string_view authority = text;
    if (size_t slash = text.find('/'); slash != std::string_view::npos) {
        authority = text.substr(0, slash);
        url.path = std::string(text.substr(slash));
    }
    size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos && authority.find(']') == std::string_view::npos) {
        uint64_t port = 0;
        if (parseUint(authority.substr(colon + 1), port) && port <= uint64_t(INT_MAX)) url.port = int(port);
        authority = authority.substr(0, colon);
    }
    url.host = std::string(authority);
    if (url.host.empty()) throw LinkError("That isn't a web address", 0, false, false);
    return url;
}

std::string normalizeServerAddress(std::string_view text) {
    std::string address = trim(text);
    if (address.empty())
        throw LinkError("Enter the server's address, e.g. mail.example.org/kivo", 0, false, false);
    if (!istartsWith(address, "http://") && !istartsWith(address, "https://")) address = "https://" + address;
    for (std::string_view suffix : {std::string_view("/index.php"), std::string_view("/api.php")}) {
        if (address.size() > suffix.size() &&
            iequals(std::string_view(address).substr(address.size() - suffix.size()), suffix))
            address.resize(address.size() - suffix.size());
    }
    if (size_t cut = address.find_first_of("?#"); cut != std::string::npos) address.resize(cut);
    while (!address.empty() && address.back() == '/') address.pop_back();
    return address;
}

}  // namespace kivo
