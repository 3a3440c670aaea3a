#include "ui/text/area_utf8_copy.h"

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

// The byte of `copy` where the unit `target` starts, walking whole sequences from a place known in both
// (`unit`, `byte`); none when the walk does not land on it (a place inside a sequence).
std::optional<std::size_t> byteAt(std::string_view copy, std::size_t unit, std::size_t byte,
                                  std::size_t target) {
    const auto* b = reinterpret_cast<const unsigned char*>(copy.data());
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

}  // namespace

void AreaUtf8Copy::convertAll(TextArea& area, std::string& out) {
    out = toUtf8(area.text);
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
    const std::string with = toUtf8(std::u16string_view(text).substr(from, newEnd - from));
    out.replace(*start, *end - *start, with);
    units_ = text.size();
    bytes_ = out.size();
    markUnit_ = newEnd;
    markByte_ = *start + with.size();
}

}  // namespace kivo
