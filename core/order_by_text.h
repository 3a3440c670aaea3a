#pragma once
// Sorting many texts that lie all over memory: the numbers 0 .. count - 1 in the byte order of text(i),
// equal texts in their own order. The first sixteen bytes of each text are compared as two numbers first,
// so most comparisons never reach the texts.

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kivo {

// Eight bytes from `from` on as one number that orders as the text does (shorter texts padded with zeros).
inline uint64_t leadingBytes(std::string_view text, size_t from = 0) {
    uint64_t out = 0;
    for (size_t i = from; i < from + 8; ++i)
        out = out << 8 | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
    return out;
}

template <class Text>
std::vector<uint32_t> orderByText(uint32_t count, Text text) {
    struct Keyed {
        uint64_t lead;
        uint64_t next;
        uint32_t id;
    };
    std::vector<Keyed> keyed(count);
    for (uint32_t i = 0; i < count; ++i) {
        const std::string_view t = text(i);
        keyed[i] = {leadingBytes(t), leadingBytes(t, 8), i};
    }
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        if (a.lead != b.lead) return a.lead < b.lead;
        if (a.next != b.next) return a.next < b.next;
        const int c = std::string_view(text(a.id)).compare(text(b.id));
        return c != 0 ? c < 0 : a.id < b.id;
    });
    std::vector<uint32_t> out(count);
    for (uint32_t i = 0; i < count; ++i) out[i] = keyed[i].id;
    return out;
}

}  // namespace kivo
