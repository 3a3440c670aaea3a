/*
 * Decodes the text to code points and encodes it again, writing each one that would act rather
 * than show as a visible tag.
 */
#include "core/visible_text.h"

#include "core/utf8.h"

namespace kivo {

std::string visibleText(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char32_t c : codePointsOf(text)) {
        if (!isDisguisingChar(c)) {
            appendUtf8(out, c);
            continue;
        }
        out += "<U+";
        // Highest digit first: 0x202E gives 2, 0, 2, E.
        for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(c >> shift) & 15]);
        out += '>';
    }
    return out;
}

}  // namespace kivo
