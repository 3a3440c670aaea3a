#include "ui/text/area_utf8_copy.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <optional>
#include <string_view>

#include "ui/text/text_classes.h"
#include "ui/wide_text.h"

namespace kivo {

namespace {

// The UTF-16 units one UTF-8 sequence stands for: a four-byte one was a surrogate pair, every other
// sequence one unit (a lone surrogate half became U+FFFD).
std::size_t unitsOf(unsigned char lead) {
    return lead >= 0xF0 ? 2 : 1;
}

std::size_t bytesOf(unsigned char lead) {
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

constexpr std::size_t kChunk = 16;

// The units of the sequences whose first byte lies among the kChunk bytes at `b`.
std::size_t unitsIn(const unsigned char* b) {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    // Compared as signed bytes: continuation bytes are -128..-65, four-byte leads -16..-9.
    const unsigned follow = unsigned(_mm_movemask_epi8(_mm_cmplt_epi8(v, _mm_set1_epi8(-64))));
    const unsigned four = unsigned(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(-17)), _mm_cmplt_epi8(v, _mm_setzero_si128()))));
    return kChunk - std::size_t(__builtin_popcount(follow)) + std::size_t(__builtin_popcount(four));
#else
    std::size_t n = 0;
    for (std::size_t k = 0; k < kChunk; ++k)
        if ((b[k] & 0xC0) != 0x80) n += unitsOf(b[k]);
    return n;
#endif
}

// The byte of `copy` where the unit `target` starts, walking whole sequences from a place known in both
// (`unit`, `byte`); none when the walk does not land on it (a place inside a sequence). A caret that jumped
// far from the previous edit is reached many bytes at a time.
std::optional<std::size_t> byteAt(std::string_view copy, std::size_t unit, std::size_t byte,
                                  std::size_t target) {
    const auto* b = reinterpret_cast<const unsigned char*>(copy.data());
    // `unit` counts the units of the sequences that start before `byte`; a chunk holds at most kChunk.
    while (unit + kChunk <= target && byte + kChunk <= copy.size()) {
        unit += unitsIn(b + byte);
        byte += kChunk;
    }
    while (unit >= target + kChunk && byte >= kChunk) {
        byte -= kChunk;
        unit -= unitsIn(b + byte);
    }
    // Back to the start of the sequence the chunks ended inside.
    if (byte < copy.size() && (b[byte] & 0xC0) == 0x80) {
        while (byte > 0 && (b[byte] & 0xC0) == 0x80) --byte;
        unit -= unitsOf(b[byte]);
    }
    while (unit < target && byte < copy.size()) {
        unit += unitsOf(b[byte]);
        byte += bytesOf(b[byte]);
    }
    while (unit > target && byte > 0) {
        do --byte;
        while (byte > 0 && (b[byte] & 0xC0) == 0x80);
        unit -= unitsOf(b[byte]);
    }
    if (unit != target || byte > copy.size()) return std::nullopt;
    return byte;
}

std::size_t distance(std::size_t a, std::size_t b) {
    return a > b ? a - b : b - a;
}

// Makes `out` `size` bytes long. A copy that must move to a larger buffer gets room to grow in: after a long
// paste the next key would otherwise move the whole copy again, into memory never touched before, which
// costs far more than the copy itself.
void makeRoom(std::string& out, std::size_t size) {
    if (size > out.capacity()) out.reserve(size + size / 2);
}

}  // namespace

void AreaUtf8Copy::convertAll(TextArea& area, std::string& out) {
    const std::size_t bytes = utf8Length(area.text);
    out.clear();
    makeRoom(out, bytes);
    out.resize(bytes);
    writeUtf8(area.text, out.data());
    valid_ = true;
    units_ = area.text.size();
    bytes_ = out.size();
    markUnit_ = markByte_ = 0;
}

void AreaUtf8Copy::update(TextArea& area, std::string& out) {
    const AreaEdits edits = area.takeEdits();
    const std::u16string& text = area.text;
    if (!valid_ || out.size() != bytes_ || edits.removed > units_ ||
        units_ - edits.removed + edits.added != text.size()) {
        convertAll(area, out);
        return;
    }
    if (!edits.any) return;
    // The edited units, widened to whole characters: a high half before them was written with the unit
    // that followed it, a low half after them with the unit before it.
    std::size_t from = edits.from, oldEnd = edits.from + edits.removed, newEnd = edits.from + edits.added;
    if (from > 0 && isHighSurrogate(text[from - 1])) --from;
    if (newEnd < text.size() && isLowSurrogate(text[newEnd])) ++newEnd, ++oldEnd;
    // Where those units lie in the copy as it is (the text before the edits), found from the nearest place
    // known in both: the start, the end or where the previous edit ended.
    std::size_t unit = 0, byte = 0;
    if (distance(from, units_) < distance(from, unit)) unit = units_, byte = bytes_;
    if (distance(from, markUnit_) < distance(from, unit)) unit = markUnit_, byte = markByte_;
    const std::optional<std::size_t> start = byteAt(out, unit, byte, from);
    const std::optional<std::size_t> end =
        start ? byteAt(out, from, *start, oldEnd) : std::optional<std::size_t>();
    if (!end) {
        convertAll(area, out);
        return;
    }
    // Converted straight into its place in the copy.
    const std::u16string_view with = std::u16string_view(text).substr(from, newEnd - from);
    const std::size_t withBytes = utf8Length(with);
    makeRoom(out, out.size() - (*end - *start) + withBytes);
    out.replace(*start, *end - *start, withBytes, '\0');
    writeUtf8(with, out.data() + *start);
    units_ = text.size();
    bytes_ = out.size();
    markUnit_ = newEnd;
    markByte_ = *start + withBytes;
}

}  // namespace kivo
