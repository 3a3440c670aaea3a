/*
 * Turns plain text into HTML by finding web links and escaping everything around and inside them.
 * Both document builders first bring line ends to LF, because forEachLine splits at LF alone, then
 * hand each line to appendLinkified. There the bytes of the text reach the output through
 * appendEscapedHtml, while style strings are appended as they are. The view remembers between
 * lines only whether one was written already; the mail form remembers how many blockquotes are
 * open.
 */
#include "format/text_to_html.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "core/ascii.h"
#include "core/text.h"

namespace kivo {

namespace {

constexpr std::string_view kLinkBreakers = "/?=&#";

// Where a link stops: white space, a double quote or an angle bracket.
bool endsLink(char c) {
    return isAsciiSpace(c) || c == '"' || c == '<' || c == '>';
}

// Punctuation that ends a sentence around a link rather than belonging to it.
bool trailsLink(char c) {
    switch (c) {
        case '.':
        case ',':
        case ';':
        case ':':
        case '!':
        case '?':
        case ')':
        case ']':
        case '\'':
            return true;
        default:
            return false;
    }
}

// The caller must make sure that `text` holds lowerWord.size() bytes from `at`; nothing here
// checks it. Only `text` is folded, so `lowerWord` must already be lower case.
bool equalsIgnoringCase(std::string_view text, size_t at, std::string_view lowerWord) {
    for (size_t i = 0; i < lowerWord.size(); ++i)
        if (asciiLower(text[at + i]) != lowerWord[i]) return false;
    return true;
}

// The next "http://" or "https://" at or after `from`, either letter case, or npos. Found from their colon,
// which is rarer in text than the letter h.
size_t findLinkStart(std::string_view text, size_t from) {
    size_t colon = from;
    for (;;) {
        colon = text.find(':', colon);
        if (colon == std::string_view::npos) return colon;
        if (text.size() - colon >= 3 && text[colon + 1] == '/' && text[colon + 2] == '/') {
            if (colon - from >= 5 && equalsIgnoringCase(text, colon - 5, "https")) return colon - 5;
            if (colon - from >= 4 && equalsIgnoringCase(text, colon - 4, "http")) return colon - 4;
        }
        ++colon;
    }
}

// The visible text of a long link: a "<wbr>" after every character that a line may break behind.
void appendBrokenLink(std::string& out, std::string_view link) {
    // Start of the bytes not yet written. Pieces are cut from the raw link and escaped afterwards,
    // so a "<wbr>" cannot split a character reference: "a/b&c" becomes "a/<wbr>b&amp;<wbr>c".
    size_t chunk = 0;
    for (size_t i = 0; i < link.size(); ++i) {
        if (kLinkBreakers.find(link[i]) == std::string_view::npos) continue;
        appendEscapedHtml(out, link.substr(chunk, i + 1 - chunk));
        out += "<wbr>";
        chunk = i + 1;
    }
    appendEscapedHtml(out, link.substr(chunk));
}

void appendLinkified(std::string& out, std::string_view text, std::string_view style, bool breakLongLinks) {
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t start = findLinkStart(text, pos);
        if (start == std::string_view::npos) {
            appendEscapedHtml(out, text.substr(pos));
            return;
        }
        appendEscapedHtml(out, text.substr(pos, start - pos));
        size_t end = start;
        while (end < text.size() && !endsLink(text[end])) ++end;
        while (trailsLink(text[end - 1])) --end;  // the scheme itself ends in '/', so this stops there
        const std::string_view link = text.substr(start, end - start);
        out += "<a href=\"";
        appendEscapedHtml(out, link);
        out += '"';
        if (!style.empty()) {
            out += " style=\"";
            out += style;
            out += '"';
        }
        out += '>';
        // The length is that of the raw link, before escaping makes it longer.
        if (breakLongLinks && link.size() >= 40)
            appendBrokenLink(out, link);
        else
            appendEscapedHtml(out, link);
        out += "</a>";
        pos = end;
    }
}

// The text's lines one by one (n line feeds give n + 1 lines), without copying them.
template <typename Each>
void forEachLine(std::string_view text, Each each) {
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            each(text.substr(start));
            return;
        }
        each(text.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace

std::string normalizeLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t run = 0;
    for (size_t cr = text.find('\r'); cr != std::string_view::npos; cr = text.find('\r', run)) {
        out.append(text.substr(run, cr - run));
        out += '\n';
        // Skipping the LF of a pair keeps it from being copied with the next run: "a\r\n\rb" gives
        // "a\n\nb".
        run = (cr + 1 < text.size() && text[cr + 1] == '\n') ? cr + 2 : cr + 1;
    }
    out.append(text.substr(run));
    return out;
}

namespace {

// The first byte at or after `from` that escapeHtml changes, or the text's size. Eight bytes at a time:
// plain text has few of them.
size_t findSpecial(std::string_view text, size_t from) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    // Non-zero exactly when some byte of `word` equals `c`: the XOR turns such a byte into zero,
    // and the subtraction then sets its high bit. A borrow may also mark a neighbour of a real
    // match, so the result says whether, not where.
    auto hasByte = [](uint64_t word, char c) {
        const uint64_t x = word ^ (kOnes * static_cast<unsigned char>(c));
        return (x - kOnes) & ~x & kHighs;
    };
    size_t i = from;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t word;
        // Copied because the text may start at any address, where reading it through a uint64_t
        // pointer would be undefined.
        std::memcpy(&word, text.data() + i, 8);
        if (hasByte(word, '&') | hasByte(word, '<') | hasByte(word, '>') | hasByte(word, '"')) break;
    }
    // Finds the exact byte in the word that stopped the loop above, or checks the last bytes,
    // fewer than eight.
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '&' || c == '<' || c == '>' || c == '"') return i;
    }
    return i;
}

}  // namespace

void appendEscapedHtml(std::string& out, std::string_view text) {
    size_t run = 0;
    for (size_t i = findSpecial(text, 0); i < text.size(); i = findSpecial(text, run)) {
        out.append(text.substr(run, i - run));
        switch (text[i]) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            // Only '"' is left here: findSpecial stops at four characters, and a fifth added there
            // needs its own case.
            default:
                out += "&quot;";
        }
        run = i + 1;
    }
    out.append(text.substr(run));
}

std::string escapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendEscapedHtml(out, text);
    return out;
}

std::string linkify(std::string_view text, std::string_view style, bool breakLongLinks) {
    std::string out;
    out.reserve(text.size());
    appendLinkified(out, text, style, breakLongLinks);
    return out;
}

std::string textToHtmlView(std::string_view text, const TextViewStyle& style) {
    const std::string normalized = normalizeLineEnds(text);
    // A view into `normalized`, which must stay alive as long as it. Trimming before the split
    // keeps blank lines at the end from adding breaks.
    const std::string_view body = trimEnd(normalized);
    std::string out;
    out.reserve(body.size() * 2 + 512);
    out += "<html><body style=\"margin:0;color:";
    out += style.textColor;
    out += ";font-family:'";
    out += style.fontFamily;
    out += "';font-size:";
    char number[16];
    // to_chars writes no terminating zero; its `ptr` marks the end of the digits.
    out.append(number, std::to_chars(number, number + sizeof number, style.fontSize).ptr);
    out += "px;line-height:1.5\"><div style=\"white-space:pre-wrap\">";
    const std::string linkStyle = "color:" + style.linkColor + ";text-decoration:underline";
    bool first = true;
    forEachLine(body, [&](std::string_view line) {
        // The break goes before each line but the first, so blank lines keep their height and none
        // follows the last: "a\n\nb" gives "a<br><br>b".
        if (!first) out += "<br>";
        first = false;
        if (line.empty()) return;
        if (line[0] == '>') {
            out += "<span style=\"color:";
            out += style.quoteColor;
            out += "\">";
            appendLinkified(out, line, linkStyle, true);
            out += "</span>";
        } else {
            appendLinkified(out, line, linkStyle, true);
        }
    });
    out += "</div></body></html>";
    return out;
}

std::string textToHtmlMail(std::string_view text) {
    const std::string normalized = normalizeLineEnds(text);
    std::string out;
    out.reserve(normalized.size() * 2 + 256);
    out += "<div style=\"font-family:Arial,Helvetica,sans-serif;font-size:14px;line-height:1.45\">\n";
    // Blockquotes open at this point, carried from line to line so that neighbouring lines of
    // equal depth share them. Depths 1, 2, 0 open one, open another, then close both.
    size_t open = 0;
    forEachLine(normalized, [&](std::string_view line) {
        size_t depth = 0, i = 0;
        while (i < line.size() && line[i] == '>') {
            ++depth;
            ++i;
            // "> >" is two levels; ">  >" is one, followed by text.
            if (i + 1 < line.size() && line[i] == ' ' && line[i + 1] == '>') ++i;
        }
        std::string_view rest = line.substr(i);
        // Drops just the one space after the markers, so deeper indentation survives: "> > a" has
        // depth 2 and leaves "a". Unquoted lines keep their leading space.
        if (depth > 0 && !rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
        for (; open < depth; ++open)
            out += "<blockquote style=\"margin:0 0 0 .8ex;border-left:2px solid #ccc;padding-left:1ex\">";
        for (; open > depth; --open) out += "</blockquote>";
        appendLinkified(out, rest, {}, false);
        out += "<br>\n";
    });
    // A text whose last line is quoted still has blockquotes open, which must close before the
    // div.
    for (; open > 0; --open) out += "</blockquote>";
    out += "</div>\n";
    return out;
}

}  // namespace kivo
