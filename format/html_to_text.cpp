#include "format/html_to_text.h"

#include <array>

#include "core/ascii.h"
#include "core/html_entities.h"
#include "core/text.h"

namespace kivo {

namespace {

// Closing tags that end a line.
constexpr std::array<std::string_view, 16> kBlockEnds = {"p",   "br",    "tr",      "li",      "h1",
                                                         "h2",  "h3",    "h4",      "h5",      "h6",
                                                         "div", "table", "section", "article", "blockquote"};

// Opening tags whose whole element is dropped.
constexpr std::array<std::string_view, 4> kSkipped = {"script", "style", "title", "head"};

bool isOneOf(std::string_view name, auto const& names) {
    for (std::string_view n : names)
        if (n == name) return true;
    return false;
}

// No-break spaces become plain ones; spaces and tabs at line ends go, CRs go, and no more than two line
// feeds stand in a row (spaces between them don't break the row).
std::string tidy(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::string held;
    int breaks = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
            c = ' ';
            ++i;
        }
        if (c == '\r') continue;
        if (c == ' ' || c == '\t') {
            held += c;
        } else if (c == '\n') {
            held.clear();
            if (++breaks <= 2) out += '\n';
        } else {
            out += held;
            held.clear();
            out += c;
            breaks = 0;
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
            out += decodeEntities(html.substr(off, lt == npos ? npos : lt - off));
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
        size_t nameEnd = off + (closing ? 2 : 1), nameStart = nameEnd;
        while (nameEnd < html.size() && (isAsciiAlnum(html[nameEnd]) || html[nameEnd] == '!')) ++nameEnd;
        const std::string name = lower(html.substr(nameStart, nameEnd - nameStart));
        off = gt + 1;
        if (closing) {
            if (isOneOf(name, kBlockEnds)) out += '\n';
        } else if (name == "br") {
            out += '\n';
        } else if (name == "li") {
            out += "\xE2\x80\xA2 ";
        } else if (isOneOf(name, kSkipped)) {
            size_t end = ifind(html, "</" + name, gt);
            size_t endGt = end == npos ? npos : html.find('>', end);
            if (endGt == npos) break;
            off = endGt + 1;
        }
    }
    return tidy(out);
}

}  // namespace kivo
