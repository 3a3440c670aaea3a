#pragma once
// Character classes of the text boxes' word movement, the same in every locale (Unicode's own properties;
// the C library's would follow the user's locale, which GTK sets).

namespace kivo {

// White space that separates words: spaces, tabs and line breaks, not the no-break spaces.
bool isTextSpace(char16_t unit);
// A letter or digit of any script, "_", "'", or any code unit above U+2000 (CJK, emoji halves and the
// like count as word characters).
bool isWordUnit(char16_t unit);

// The two halves of a pair that writes a character above U+FFFF.
constexpr bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
constexpr bool isLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace kivo
