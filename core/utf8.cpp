#include "core/utf8.h"

namespace kivo {

bool isUtf8(std::string_view bytes) {
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        uint8_t lead = uint8_t(bytes[i]);
        if (lead < 0x80) {
            ++i;
            // Plain ASCII runs are the common case: skip them eight at a time.
            while (i + 8 <= n) {
                uint64_t word = 0;
                for (int k = 0; k < 8; ++k) word |= uint64_t(uint8_t(bytes[i + k])) << (8 * k);
                if (word & 0x8080808080808080ull) break;
                i += 8;
            }
            continue;
        }
        size_t more;
        if (lead >= 0xC2 && lead <= 0xDF)
            more = 1;
        else if (lead >= 0xE0 && lead <= 0xEF)
            more = 2;
        else if (lead >= 0xF0 && lead <= 0xF7)
            more = 3;
        else
            return false;
        if (n - i - 1 < more) return false;
        for (size_t k = 1; k <= more; ++k)
            if ((uint8_t(bytes[i + k]) & 0xC0) != 0x80) return false;
        i += more + 1;
    }
    return true;
}

void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp <= 0x10FFFF) {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

}  // namespace kivo
