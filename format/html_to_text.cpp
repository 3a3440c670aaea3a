#include "format/html_to_text.h"

#include <array>

#include "core/ascii.h"
#include "core/html_entities.h"
#include "core/text.h"

namespace kivo {

namespace {

// Closing tags that end a line.
constexpr std::array kBlockEnds =
    std::to_array<std::string_view>({"p", "br", "tr", "li", "h1", "h2", "h3", "h4", "h5", "h6", "div",
                                     "table", "section", "article", "blockquote"});

constexpr size_t kLongestName = 10;

// Opening tags whose whole element is dropped.
constexpr std::array kSkipped = std::to_array<std::string_view>({"script", "style", "title", "head"});

bool isOneOf(std::string_view name, auto const& names) {
    if (name.empty()) return false;
    for (std::string_view n : names)
        if (n.size() == name.size() && n[0] == name[0] && n == name) return true;
    return false;
}

// No-break spaces become plain ones; spaces and tabs at line ends go, CRs go, and no more than two line
// feeds stand in a row (spaces between them don't break the row).
std::string tidy(std::string_view text) {
    static constexpr auto kPlain = [] {
        std::array<bool, 256> plain{};
        plain.fill(true);
        for (unsigned char c : {' ', '\t', '\n', '\r', '\xC2'}) plain[c] = false;
        return plain;
    }();
    std::string out;
    out.reserve(text.size());
    std::string held;
    int breaks = 0;
    auto write = [&](std::string_view run) {
        out += held;
        held.clear();
        out += run;
        breaks = 0;
    };
    for (size_t i = 0; i < text.size();) {
        size_t end = i;
        while (end < text.size() && kPlain[static_cast<unsigned char>(text[end])]) ++end;
        if (end > i) {
            write(text.substr(i, end - i));
            i = end;
            continue;
        }
        char c = text[i++];
        if (c == '\xC2') {
            if (i == text.size() || text[i] != '\xA0') {
                write("\xC2");
                continue;
            }
            c = ' ';
            ++i;
        }
        if (c == ' ' || c == '\t') {
            held += c;
        } else if (c == '\n') {
            held.clear();
            if (++breaks <= 2) out += '\n';
        }
    }
    return trim(out);
}

}  // namespace

std::string htmlToText(std::string_view html) {
    constexpr size_t npos = std::string_view::npos;
    std::string out;
    out.reserve(html.size() / 2);
    size_t off = 0;
    while (off < html.size()) {
        if (html[off] != '<') {
            size_t lt = html.find('<', off);
            std::string_view text = html.substr(off, lt == npos ? npos : lt - off);
            if (text.find('&') == npos)
                out += text;
            else
                out += decodeEntities(text);
            off = lt == npos ? html.size() : lt;
            continue;
        }
        if (html.substr(off).starts_with("<!--")) {
            size_t end = html.find("-->", off + 4);
            if (end == npos) break;
            off = end + 3;
            continue;
        }
        size_t gt = html.find('>', off);
        if (gt == npos) break;
        const bool closing = off + 1 < html.size() && html[off + 1] == '/';
        // Only names of up to ten letters matter ("blockquote" is the longest).
        char buffer[kLongestName];
        size_t length = 0;
        for (size_t at = off + (closing ? 2 : 1);
             at < html.size() && (isAsciiAlnum(html[at]) || html[at] == '!'); ++at, ++length)
            if (length < kLongestName) buffer[length] = asciiLower(html[at]);
        const std::string_view name =
            length <= kLongestName ? std::string_view(buffer, length) : std::string_view();
        off = gt + 1;
        if (closing) {
            if (isOneOf(name, kBlockEnds)) out += '\n';
        } else if (name == "br") {
            out += '\n';
        } else if (name == "li") {
            out += "\xE2\x80\xA2 ";
        } else if (isOneOf(name, kSkipped)) {
            size_t end = ifind(html, "</" + std::string(name), gt);
            size_t endGt = end == npos ? npos : html.find('>', end);
            if (endGt == npos) break;
            off = endGt + 1;
        }
    }
    return tidy(out);
}

}  // namespace kivo
