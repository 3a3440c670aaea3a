/*
 * Splits, resolves and tidies web addresses as plain text, without any network access. parseUrl
 * cuts an address into scheme, host, port and path, and dialHost derives from that result the name
 * to look up. resolveUrl works on the strings directly, cutting the base into origin, path and
 * query and joining the reference to the parts it lacks, with dot segments removed from paths it
 * takes from the reference. normalizeServerAddress turns typed text into a base address. No state
 * is kept between calls.
 */
#include "net/url.h"

#include <climits>

#include "core/ascii.h"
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
    if (size_t end = text.find_first_of("/?#"); end != std::string_view::npos) {
        authority = text.substr(0, end);
        // An address may go straight from host to query or fragment; the added "/" keeps the path
        // starting with a slash.
        url.path = text[end] == '/' ? std::string(text.substr(end)) : '/' + std::string(text.substr(end));
    }
    // "user:password@host" would otherwise be read as the host "user"; Kivo never sends such credentials.
    if (authority.find('@') != std::string_view::npos)
        throw LinkError("That isn't a web address", 0, false, false);
    // The port follows the last ':', unless that colon is inside a bracketed IPv6 literal.
    size_t colon = authority.rfind(':');
    // In "[::1]:8080" the last colon (5) lies after the bracket (4), so a port follows; in "[::1]"
    // the last colon (2) lies before it, so the whole text is the host.
    size_t bracket = authority.rfind(']');
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        uint64_t port = 0;
        // The upper bound keeps the cast to int from overflowing. When the number isn't taken, the
        // scheme's default port stays, and the text from the colon on is dropped from the host
        // either way.
        if (parseUint(authority.substr(colon + 1), port) && port <= uint64_t(INT_MAX)) url.port = int(port);
        authority = authority.substr(0, colon);
    }
    url.host = std::string(authority);
    // Tested after the port is removed, so ":8080" is refused as well.
    if (url.host.empty()) throw LinkError("That isn't a web address", 0, false, false);
    return url;
}

std::string dialHost(const Url& url) {
    const std::string& host = url.host;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
    return host;
}

namespace {

// The length of a reference's scheme (letters, then letters, digits, "+", "-", "."), 0 when it has none.
size_t schemeLength(std::string_view text) {
    if (text.empty() || !isAsciiAlpha(text[0])) return 0;
    for (size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == ':') return i;
        // A "/", "?" or "#" before the first colon shows that the colon belongs to a path or
        // query: "a/b:c" has no scheme.
        if (!isAsciiAlnum(c) && c != '+' && c != '-' && c != '.') return 0;
    }
    return 0;
}

// RFC 3986 section 5.2.4, on a path without query or fragment.
std::string removeDotSegments(std::string_view in) {
    // Moves segments from `in` to `out`, dropping the last one again at "..". For "/a/b/../c",
    // "/a" and "/b" are moved, "/../c" becomes "/c" and cuts `out` back to "/a", and the result is
    // "/a/c".
    std::string out;
    while (!in.empty()) {
        if (in.substr(0, 3) == "../") {
            in.remove_prefix(3);
        } else if (in.substr(0, 2) == "./") {
            in.remove_prefix(2);
        } else if (in.substr(0, 3) == "/./") {
            // Removes two of the three characters: the second slash must stay to begin the next
            // segment.
            in.remove_prefix(2);
        } else if (in == "/.") {
            in = "/";
        } else if (in.substr(0, 4) == "/../" || in == "/..") {
            in = in.size() == 3 ? std::string_view("/") : in.substr(3);
            size_t cut = out.rfind('/');
            // With nothing left to drop, `out` stays empty, so ".." can't climb above the root:
            // "/../a" gives "/a".
            out.resize(cut == std::string::npos ? 0 : cut);
        } else if (in == "." || in == "..") {
            in = {};
        } else {
            // The search starts at 1 to step over the segment's own leading slash; at least one
            // character is consumed, so the loop ends.
            size_t next = in.find('/', 1);
            if (next == std::string_view::npos) next = in.size();
            out.append(in.substr(0, next));
            in.remove_prefix(next);
        }
    }
    return out;
}

// The path with its dot segments removed, and the query and fragment after it unchanged.
std::string withCleanPath(std::string_view pathQuery) {
    // Dots after "?" or "#" are data: "/a/../b?x=/../c" becomes "/b?x=/../c".
    size_t cut = pathQuery.find_first_of("?#");
    if (cut == std::string_view::npos) cut = pathQuery.size();
    return removeDotSegments(pathQuery.substr(0, cut)) + std::string(pathQuery.substr(cut));
}

}  // namespace

// Tries the forms of a reference from the most complete to the least; the order matters because
// "//host" also begins with "/". The base must be an absolute address, since its parts are found
// by stepping past the scheme's colon.
std::string resolveUrl(std::string_view base, std::string_view ref) {
    size_t refScheme = schemeLength(ref);
    if (refScheme > 0) {
        size_t rest = refScheme + 1;
        if (ref.substr(rest, 2) != "//") return std::string(ref);
        size_t pathAt = ref.find_first_of("/?#", rest + 2);
        if (pathAt == std::string_view::npos) return std::string(ref);
        return std::string(ref.substr(0, pathAt)) + withCleanPath(ref.substr(pathAt));
    }
    size_t baseScheme = schemeLength(base);
    std::string_view scheme = base.substr(0, baseScheme);  // without ':'
    size_t authorityAt = baseScheme + 1;
    if (base.substr(authorityAt, 2) == "//") authorityAt += 2;
    size_t pathAt = base.find_first_of("/?#", authorityAt);
    if (pathAt == std::string_view::npos) pathAt = base.size();
    std::string_view origin = base.substr(0, pathAt);
    std::string_view basePath = base.substr(pathAt);
    size_t baseCut = basePath.find_first_of("?#");
    std::string_view baseQuery =
        baseCut == std::string_view::npos ? std::string_view() : basePath.substr(baseCut);
    if (baseCut != std::string_view::npos) basePath = basePath.substr(0, baseCut);
    // The base's fragment never carries over to the result; its query does so only for an empty or
    // fragment-only reference.
    if (size_t hash = baseQuery.find('#'); hash != std::string_view::npos)
        baseQuery = baseQuery.substr(0, hash);

    if (ref.substr(0, 2) == "//") {
        size_t refPath = ref.find_first_of("/?#", 2);
        if (refPath == std::string_view::npos) return std::string(scheme) + ":" + std::string(ref);
        return std::string(scheme) + ":" + std::string(ref.substr(0, refPath)) +
               withCleanPath(ref.substr(refPath));
    }
    if (ref.empty()) return std::string(origin) + std::string(basePath) + std::string(baseQuery);
    if (ref[0] == '#')
        return std::string(origin) + std::string(basePath) + std::string(baseQuery) + std::string(ref);
    if (ref[0] == '?')
        return std::string(origin) + std::string(basePath.empty() ? "/" : basePath) + std::string(ref);
    if (ref[0] == '/') return std::string(origin) + withCleanPath(ref);
    // A relative path: the base's directory, then the reference.
    std::string merged;
    if (basePath.empty()) {
        merged = "/";
    } else {
        // A non-empty basePath starts with "/", because pathAt stopped at the first "/", "?" or
        // "#" and the query is already cut off; so a slash is found. With base path "/a/b" and
        // reference "../c", merged is "/a/", and cleaning "/a/../c" gives "/c".
        size_t slash = basePath.rfind('/');
        merged = std::string(basePath.substr(0, slash + 1));
    }
    return std::string(origin) + withCleanPath(merged + std::string(ref));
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
