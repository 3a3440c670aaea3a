#include "ui/parse_color.h"

#include "core/ascii.h"

namespace kivo {

Color parseColor(std::string_view text) {
    if (text.size() != 7 || text[0] != '#') return {1, 59 / 255.0f, 43 / 255.0f, 1};
    // Reading stops at the first character that is not a hexadecimal digit; what was read so far counts.
    unsigned long v = 0;
    for (size_t i = 1; i < text.size(); ++i) {
        int d = hexDigitValue(text[i]);
        if (d < 0) break;
        v = v * 16 + static_cast<unsigned long>(d);
    }
    return {((v >> 16) & 0xFF) / 255.0f, ((v >> 8) & 0xFF) / 255.0f, (v & 0xFF) / 255.0f, 1};
}

Color parseHexColor(std::string_view text, Color fallback) {
    if (text.size() != 7 || text[0] != '#') return fallback;
    for (size_t i = 1; i < text.size(); ++i)
        if (hexDigitValue(text[i]) < 0) return fallback;
    return parseColor(text);
}

}  // namespace kivo
