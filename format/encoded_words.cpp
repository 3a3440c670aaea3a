#include "format/encoded_words.h"

#include "core/ascii.h"
#include "core/base64.h"
#include "core/charset.h"
#include "core/cp1252.h"
#include "core/quoted_printable.h"
#include "core/text.h"
#include "core/utf8.h"

namespace kivo {

namespace {

std::string unfold(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '\r') continue;
        if (c == '\n') {
            out.push_back(' ');
            while (i + 1 < value.size() && (value[i + 1] == ' ' || value[i + 1] == '\t')) ++i;
            continue;
        }
        out.push_back(c);
    }
    return out;
}

bool onlySpaceAndTab(std::string_view text) {
    return text.find_first_not_of(" \t") == std::string_view::npos;
}

std::string decodeWords(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t off = 0;
    bool afterWord = false;
    const size_t npos = std::string::npos;
    // The first "?=" at or after a position. The scan asks from ever later positions, so the last answer
    // stands until the position passes it: a value full of words that never close is still read in one pass.
    size_t closeAt = 0;
    auto closeFrom = [&](size_t pos) {
        if (closeAt != npos && closeAt < pos) closeAt = text.find("?=", pos);
        return closeAt;
    };
    while (off < text.size()) {
        size_t start = text.find("=?", off);
        if (start == npos) {
            out.append(text, off, npos);
            break;
        }
        size_t charsetEnd = text.find('?', start + 2);
        size_t encodingEnd = charsetEnd == npos ? npos : text.find('?', charsetEnd + 1);
        size_t textEnd = encodingEnd == npos ? npos : closeFrom(encodingEnd + 1);
        if (textEnd == npos || encodingEnd != charsetEnd + 2) {
            out.append(text, off, start + 2 - off);
            afterWord = false;
            off = start + 2;
            continue;
        }
        std::string_view between(text.data() + off, start - off);
        // White space between two adjacent encoded words is not part of the text (RFC 2047).
        if (!(afterWord && onlySpaceAndTab(between))) out.append(between);

        std::string_view charset(text.data() + start + 2, charsetEnd - start - 2);
        charset = charset.substr(0, charset.find('*'));  // an RFC 2231 language suffix
        char encoding = asciiUpper(text[charsetEnd + 1]);
        std::string_view encoded(text.data() + encodingEnd + 1, textEnd - encodingEnd - 1);
        std::string bytes = encoding == 'B' ? base64Decode(encoded) : qpDecode(encoded, true);
        out += decodeCharset(bytes, charset);

        afterWord = true;
        off = textEnd + 2;
    }
    return out;
}

}  // namespace

std::string decodeHeader(std::string_view value) {
    if (value.empty()) return {};
    std::string text = unfold(value);
    // Raw 8-bit headers from senders that do not encode them.
    if (!isUtf8(text)) text = cp1252ToUtf8(text);
    if (text.find("=?") != std::string::npos) text = decodeWords(text);
    if (!isUtf8(text)) text = cp1252ToUtf8(text);
    return trim(text, kWhitespace);
}

}  // namespace kivo
