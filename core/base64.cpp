/*
 * Encodes bytes as padded base64 on one line, and decodes leniently: bytes outside the alphabet
 * are skipped, the first "=" ends the input, and no text is refused.
 */
#include "core/base64.h"

#include <array>
#include <cstdint>

namespace kivo {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 0-63 for the alphabet, -1 for "=", -2 for every byte that is skipped.
constexpr std::array<int8_t, 256> kValues = [] {
    std::array<int8_t, 256> v{};
    v.fill(-2);
    for (int i = 0; i < 64; ++i) v[uint8_t(kAlphabet[i])] = int8_t(i);
    v[uint8_t('=')] = -1;
    return v;
}();

}  // namespace

std::string base64Encode(std::string_view bytes) {
    std::string out;
    // Each started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.resize((bytes.size() + 2) / 3 * 4);
    char* o = out.data();
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t n =
            uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
        *o++ = kAlphabet[n >> 18];
        *o++ = kAlphabet[(n >> 12) & 63];
        *o++ = kAlphabet[(n >> 6) & 63];
        *o++ = kAlphabet[n & 63];
    }
    if (size_t rest = bytes.size() - i) {
        uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
        if (rest == 2) n |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        *o++ = kAlphabet[n >> 18];
        *o++ = kAlphabet[(n >> 12) & 63];
        *o++ = rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
        *o++ = '=';
    }
    return out;
}

std::string base64Decode(std::string_view text) {
    std::string out;
    // An upper bound, cut to the written length at the end; 7 characters reserve 6 bytes and yield
    // at most 5.
    out.resize(text.size() / 4 * 3 + 3);
    char* o = out.data();
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    uint32_t bits = 0;
    int held = 0;
    while (p < end) {
        // Whole groups of four alphabet bytes, the bulk of every body, go in one step.
        if (held == 0) {
            while (end - p >= 4) {
                int a = kValues[p[0]], b = kValues[p[1]], c = kValues[p[2]], d = kValues[p[3]];
                // A negative value keeps its sign bit through the OR, so one test covers all four.
                // The loop below then takes a single byte, and whole groups resume once `held` is
                // 0.
                if ((a | b | c | d) < 0) break;
                uint32_t n = uint32_t(a) << 18 | uint32_t(b) << 12 | uint32_t(c) << 6 | uint32_t(d);
                o[0] = char(n >> 16);
                o[1] = char(n >> 8);
                o[2] = char(n);
                o += 3;
                p += 4;
            }
            if (p == end) break;
        }
        int v = kValues[*p++];
        if (v == -1) break;
        if (v < 0) continue;
        bits = (bits << 6) | uint32_t(v);
        held += 6;
        if (held >= 8) {
            held -= 8;
            *o++ = char((bits >> held) & 0xFF);
        }
    }
    // Leftover bits are dropped: "QQ" gives 12 bits, of which 8 make "A" and 4 are discarded.
    out.resize(size_t(o - out.data()));
    return out;
}

}  // namespace kivo
