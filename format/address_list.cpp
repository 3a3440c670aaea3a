#include "format/address_list.h"

#include "core/text.h"
#include "format/encoded_words.h"

namespace kivo {

namespace {

// The pieces between "," and ";" that stand outside double quotes and angle brackets, as views into the
// text (whose CR and LF the caller has made spaces).
std::vector<std::string_view> splitPieces(std::string_view text) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    bool quoted = false;
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted && c == '\\' && i + 1 < text.size()) {
            ++i;  // inside quotes a backslash takes the next byte as it is: "a\\" closes at its quote
        } else if (c == '"' && (quoted || i == 0 || text[i - 1] != '\\')) {
            quoted = !quoted;
        } else if (!quoted && c == '<') {
            ++depth;
        } else if (!quoted && c == '>') {
            if (depth > 0) --depth;
        } else if (!quoted && depth == 0 && (c == ',' || c == ';')) {
            pieces.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

// A group ("Team: a@x, b@y;") names itself before its first member: drop that unquoted name and its
// colon, so the first member reads like the others.
std::string_view withoutGroupName(std::string_view piece) {
    size_t colon = piece.find(':');
    if (colon == std::string_view::npos) return piece;
    if (piece.substr(0, colon).find_first_of("\"<>@()\\,;") != std::string_view::npos) return piece;
    return piece.substr(colon + 1);
}

std::string unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        out.push_back(text[i]);
    }
    return out;
}

// `localNames`: a bare word without "@" is an address too (see parseSender).
std::vector<Address> parseList(std::string_view text, bool localNames) {
    std::string unfolded(text);
    for (char& c : unfolded)
        if (c == '\r' || c == '\n') c = ' ';
    std::vector<Address> list;
    for (std::string_view raw : splitPieces(unfolded)) {
        std::string piece = trim(withoutGroupName(trim(raw, kWhitespace)), kWhitespace);
        if (piece.empty()) continue;
        size_t lt = piece.rfind('<');
        size_t gt = piece.rfind('>');
        if (lt != std::string::npos && gt != std::string::npos && lt < gt) {
            std::string name = trim(trim(std::string_view(piece).substr(0, lt), kWhitespace), "\"' ");
            list.push_back(
                {decodeHeader(unescape(name)), trim(piece.substr(lt + 1, gt - lt - 1), kWhitespace)});
        } else if (piece.find('@') != std::string::npos || localNames) {
            size_t paren = piece.find('(');
            std::string email = trim(std::string_view(piece).substr(0, paren), kWhitespace);
            if (email.find(' ') != std::string::npos) continue;
            if (email.empty() && piece.find('@') == std::string::npos) continue;  // "(comment)" alone
            std::string name = paren == std::string::npos
                                   ? std::string()
                                   : trim(std::string_view(piece).substr(paren + 1), " )");
            list.push_back({decodeHeader(name), std::move(email)});
        }
    }
    return list;
}

}  // namespace

std::vector<Address> parseAddressList(std::string_view text) {
    return parseList(text, false);
}

std::vector<Address> parseSender(std::string_view text) {
    return parseList(text, true);
}

std::string addressText(const Address& address) {
    std::string name = trim(address.name, kWhitespace);
    if (name.empty() || iequals(name, address.email)) return address.email;
    if (name.find_first_of(",;<>\"@()[]:\\") == std::string::npos) return name + " <" + address.email + ">";
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\') quoted.push_back('\\');
        quoted.push_back(c);
    }
    return quoted + "\" <" + address.email + ">";
}

}  // namespace kivo
