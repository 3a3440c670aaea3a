#include "core/html_entities.h"

#include "core/ascii.h"
#include "core/utf8.h"

namespace kivo {

namespace {

// The code point of a numeric reference's name ("#233", "#xE9"), or 0 when it is not one Kivo decodes.
uint32_t numericReference(std::string_view name) {
    bool hex = name.size() > 2 && (name[1] == 'x' || name[1] == 'X');
    std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return 0;
    uint64_t value = 0;
    for (char c : digits) {
        int d = hex ? hexDigitValue(c) : (isAsciiDigit(c) ? c - '0' : -1);
        if (d < 0) return 0;
        // Saturate: any number past the last code point is refused however many digits follow.
        value = value > 0x10FFFF ? value : value * (hex ? 16 : 10) + uint64_t(d);
    }
    return value >= 1 && value <= 0x10FFFF ? uint32_t(value) : 0;
}

}  // namespace

std::string decodeEntities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out.push_back(text[i]);
            continue;
        }
        // Only a ";" at most 12 bytes on counts, so only those bytes are searched: a page full of bare
        // ampersands is still read in one pass.
        size_t semi = text.substr(i + 1, 12).find(';');
        if (semi != std::string_view::npos) semi += i + 1;
        if (semi == std::string_view::npos || semi == i + 1) {
            out.push_back('&');
            continue;
        }
        std::string_view name = text.substr(i + 1, semi - i - 1);
        uint32_t cp = 0;
        if (name[0] == '#') {
            cp = numericReference(name);
        } else {
            for (const auto& e : kNamedEntities)
                if (e.name == name) cp = e.codePoint;
        }
        if (cp == 0) {
            out.push_back('&');
            continue;
        }
        appendUtf8(out, cp);
        i = semi;
    }
    return out;
}

}  // namespace kivo
