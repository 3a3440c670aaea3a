#include "core/percent_encoding.h"

#include "core/ascii.h"

namespace kivo {

std::string percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        int hi, lo;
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

}  // namespace kivo
