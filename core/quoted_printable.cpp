/*
 * Decodes in a single pass and never looks at its own output again, so "=5F" stays an underscore
 * even when underscores mean spaces.
 */
#include "core/quoted_printable.h"

#include "core/ascii.h"

namespace kivo {

std::string qpDecode(std::string_view text, bool underscoreIsSpace) {
    std::string out;
    out.reserve(text.size());
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c == '_' && underscoreIsSpace) {
            out.push_back(' ');
        } else if (c != '=') {
            out.push_back(c);
        } else if (i + 1 < n && text[i + 1] == '\n') {
            i += 1;
        } else if (i + 2 < n && text[i + 1] == '\r' && text[i + 2] == '\n') {
            // Lands on the LF; the loop's own step then moves past it.
            i += 2;
        } else if (int hi, lo; i + 2 < n && (hi = hexDigitValue(text[i + 1])) >= 0 &&
                               (lo = hexDigitValue(text[i + 2])) >= 0) {
            out.push_back(char(hi << 4 | lo));
            i += 2;
        } else {
            // Also reached when too few characters are left for two digits.
            out.push_back('=');
        }
    }
    return out;
}

}  // namespace kivo
