/*
 * Maps each byte by itself to one code point: 0x80-0x9F through kCp1252High, while bytes from 0xA0
 * up are their own code points.
 */
#include "core/cp1252.h"

#include "core/utf8.h"

namespace kivo {

std::string cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char c : bytes) {
        uint8_t b = uint8_t(c);
        if (b < 0x80)
            out.push_back(c);
        else if (b < 0xA0)
            appendUtf8(out, kCp1252High[b - 0x80]);
        else
            appendUtf8(out, b);
    }
    return out;
}

}  // namespace kivo
