/*
 * Turns a link into display text, one code point at a time, escaping the characters that would
 * disguise it.
 */
#include "ui/reader/link_target.h"

#include "core/text.h"
#include "core/utf8.h"

namespace kivo {

std::string shownLinkTarget(std::string_view link) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::u32string points = codePointsOf(trimView(link, " \t\r\n"));
    std::string out;
    for (size_t i = 0; i < points.size(); ++i) {
        // The limit counts the link's code points before escaping, so the text itself can be
        // longer.
        if (i == kShownLinkLength) {
            out += "\u2026";
            break;
        }
        const char32_t c = points[i];
        std::string bytes;
        appendUtf8(bytes, c);
        if (!isDisguisingChar(c)) {
            out += bytes;
            continue;
        }
        // Unsigned bytes keep the shift within kHex: 0xE2 gives 14 and 2, "E2".
        for (unsigned char b : bytes) {
            out.push_back('%');
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 15]);
        }
    }
    return out;
}

}  // namespace kivo
