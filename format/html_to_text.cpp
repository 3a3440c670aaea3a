#include "format/html_to_text.h"

#include <array>
#include <unordered_map>
#include <vector>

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

// Opening tags whose whole element is dropped: raw text up to its end tag.
constexpr std::array kSkipped = std::to_array<std::string_view>({"script", "style", "title", "head"});

// Elements that have no end tag, so nothing to hide after them.
constexpr std::array kVoid = std::to_array<std::string_view>(
    {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "img", "input", "keygen",
     "link", "meta", "param", "source", "track", "wbr"});

bool isHtmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// An inline style that leaves the element out: its last "display" declaration is "none" (any letter case,
// "!important" allowed, comments dropped), as a reader lays it out.
bool displaysNone(std::string_view style) {
    std::string css;
    css.reserve(style.size());
    for (size_t i = 0; i < style.size(); ++i) {
        if (style.substr(i, 2) == "/*") {
            size_t end = style.find("*/", i + 2);
            if (end == std::string_view::npos) break;
            i = end + 1;
        } else {
            css += style[i];
        }
    }
    bool none = false;
    for (const std::string& declaration : split(css, ';')) {
        size_t colon = declaration.find(':');
        if (colon == std::string::npos || !iequals(trim(declaration.substr(0, colon)), "display")) continue;
        std::string value = lower(trim(declaration.substr(colon + 1)));
        if (size_t bang = value.find('!');
            bang != std::string::npos && trim(value.substr(bang + 1)) == "important")
            value = trim(value.substr(0, bang));
        none = value == "none";
    }
    return none;
}

struct TagEnd {
    size_t end = std::string_view::npos;  // just past the '>'; npos when the tag never ends
    bool hidden = false;                  // a "hidden" attribute, or a style that displays nothing
};

// The attributes of a tag from `at` (just after its name), read as a browser reads them: a quoted value
// may hold '>' without ending the tag, and of two "style" attributes the first counts.
TagEnd readAttributes(std::string_view html, size_t at) {
    constexpr size_t npos = std::string_view::npos;
    TagEnd tag;
    bool styled = false;
    const size_t n = html.size();
    while (true) {
        while (at < n && (isHtmlSpace(html[at]) || html[at] == '/')) ++at;
        if (at == n) return tag;
        if (html[at] == '>') {
            tag.end = at + 1;
            return tag;
        }
        const size_t nameStart = at++;  // a name may begin with '='
        while (at < n && !isHtmlSpace(html[at]) && html[at] != '/' && html[at] != '>' && html[at] != '=')
            ++at;
        const std::string_view name = html.substr(nameStart, at - nameStart);
        size_t valueStart = at, valueEnd = at;
        size_t next = at;
        while (next < n && isHtmlSpace(html[next])) ++next;
        if (next < n && html[next] == '=') {
            at = next + 1;
            while (at < n && isHtmlSpace(html[at])) ++at;
            if (at < n && (html[at] == '"' || html[at] == '\'')) {
                size_t close = html.find(html[at], at + 1);
                if (close == npos) return tag;
                valueStart = at + 1;
                valueEnd = close;
                at = close + 1;
            } else {
                valueStart = at;
                while (at < n && !isHtmlSpace(html[at]) && html[at] != '>') ++at;
                valueEnd = at;
            }
        }
        if (iequals(name, "hidden")) {
            tag.hidden = true;
        } else if (iequals(name, "style") && !styled) {
            styled = true;
            const std::string_view value = html.substr(valueStart, valueEnd - valueStart);
            if (displaysNone(value.find('&') == npos ? std::string(value) : decodeEntities(value)))
                tag.hidden = true;
        }
    }
}

// The elements open inside a hidden element, the hidden one first: while any is open nothing is written.
// An end tag closes the latest open element of its name and those opened after it; an end tag of no open
// element is ignored, as a browser ignores it (an unclosed hidden element so hides the rest).
class HiddenElements {
public:
    bool active() const { return !open.empty(); }
    void enter(std::string name) {
        ++count[name];
        open.push_back(std::move(name));
    }
    void leave(const std::string& name) {
        auto it = count.find(name);
        if (it == count.end() || it->second == 0) return;
        while (true) {
            std::string last = std::move(open.back());
            open.pop_back();
            --count[last];
            if (last == name) return;
        }
    }

private:
    std::vector<std::string> open;
    std::unordered_map<std::string, size_t> count;
};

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
    HiddenElements hidden;
    size_t off = 0;
    while (off < html.size()) {
        if (html[off] != '<') {
            size_t lt = html.find('<', off);
            std::string_view text = html.substr(off, lt == npos ? npos : lt - off);
            if (hidden.active()) {
                // Text a reader does not show stays out of the text too.
            } else if (text.find('&') == npos) {
                out += text;
            } else {
                out += decodeEntities(text);
            }
            off = lt == npos ? html.size() : lt;
            continue;
        }
        if (html.substr(off).starts_with("<!--")) {
            size_t end = html.find("-->", off + 4);
            if (end == npos) break;
            off = end + 3;
            continue;
        }
        const bool closing = off + 1 < html.size() && html[off + 1] == '/';
        const size_t nameStart = off + (closing ? 2 : 1);
        // Only names of up to ten letters matter ("blockquote" is the longest).
        char buffer[kLongestName];
        size_t length = 0;
        for (size_t at = nameStart; at < html.size() && (isAsciiAlnum(html[at]) || html[at] == '!');
             ++at, ++length)
            if (length < kLongestName) buffer[length] = asciiLower(html[at]);
        const std::string_view name =
            length <= kLongestName ? std::string_view(buffer, length) : std::string_view();
        // A tag proper begins with a letter: it ends at the first '>' outside its quoted values, and its
        // whole name (up to white space, '/' or '>') is what its end tag must repeat. Anything else ("<!x",
        // "< b", "</ p") ends at its first '>'.
        std::string element;
        TagEnd tag;
        if (nameStart < html.size() && isAsciiAlpha(html[nameStart])) {
            size_t at = nameStart;
            while (at < html.size() && !isHtmlSpace(html[at]) && html[at] != '/' && html[at] != '>') ++at;
            element = lower(html.substr(nameStart, at - nameStart));
            tag = readAttributes(html, at);
        } else if (size_t gt = html.find('>', off); gt != npos) {
            tag.end = gt + 1;
        }
        if (tag.end == npos) break;
        off = tag.end;
        if (closing) {
            if (hidden.active())
                hidden.leave(element);
            else if (isOneOf(name, kBlockEnds))
                out += '\n';
        } else if (isOneOf(name, kSkipped)) {
            size_t end = ifind(html, "</" + std::string(name), off);
            size_t endGt = end == npos ? npos : html.find('>', end);
            if (endGt == npos) break;
            off = endGt + 1;
        } else if (hidden.active() || tag.hidden || element == "template") {
            // A template's content is never shown either; it may hold further templates.
            if (!element.empty() && !isOneOf(std::string_view(element), kVoid))
                hidden.enter(std::move(element));
        } else if (name == "br") {
            out += '\n';
        } else if (name == "li") {
            out += "\xE2\x80\xA2 ";
        }
    }
    return tidy(out);
}

}  // namespace kivo
