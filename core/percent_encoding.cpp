/*
 * Converts between raw bytes and percent escapes one byte at a time, without regard to character
 * boundaries.
 */
#include "core/percent_encoding.h"

#include "core/ascii.h"

namespace kivo {

std::string percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        int hi, lo;
        // Both digits must lie inside the text, so a cut-off "%4" at the end is copied as it
        // stands; "%41" gives 4 << 4 | 1, the letter A.
        if (text[i] == '%' && i + 2 < text.size() && (hi = hexDigitValue(text[i + 1])) >= 0 &&
            (lo = hexDigitValue(text[i + 2])) >= 0) {
            out.push_back(char(hi << 4 | lo));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string percentEncode(std::string_view text, bool spaceAsPlus, std::string_view alsoPlain) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Unsigned, because a negative char shifted right would index before kDigits; byte 0xC3
        // gives digits 12 and 3, "%C3".
        auto b = static_cast<unsigned char>(c);
        if (isAsciiAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~' ||
            alsoPlain.find(c) != std::string_view::npos) {
            out += c;
        } else if (c == ' ' && spaceAsPlus) {
            out += '+';
        } else {
            out += '%';
            out += kDigits[b >> 4];
            out += kDigits[b & 15];
        }
    }
    return out;
}

}  // namespace kivo
