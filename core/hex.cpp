/*
 * Looks up each byte's high half, then its low half.
 */
#include "core/hex.h"

namespace kivo {

std::string hexEncode(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        // Where char is signed, bytes from 0x80 up would otherwise give negative indexes.
        auto b = static_cast<unsigned char>(c);
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

}  // namespace kivo
