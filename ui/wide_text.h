#pragma once
// The program keeps text as UTF-8; the screen layer (canvas, text fields, menus, toasts) works in UTF-16,
// whose code units are what caret positions count.

#include <cstddef>
#include <string>
#include <string_view>

namespace kivo {

// Malformed UTF-8 becomes U+FFFD, one per byte that cannot start or continue a character.
std::u16string toWide(std::string_view utf8);
// The same in two steps, for a caller that writes into a buffer of its own (a paste of megabytes goes
// straight into its place in the text): the length of toWide's result, then the text written at `out`,
// which has room for that many units.
size_t wideLength(std::string_view utf8);
void writeWide(std::string_view utf8, char16_t* out);
// A lone surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view wide);
// The same in two steps, for a caller that writes into a buffer of its own: the length of toUtf8's
// result, then the text written at `out` (which has room for that many bytes); returns its end.
size_t utf8Length(std::u16string_view wide);
char* writeUtf8(std::u16string_view wide, char* out);

}  // namespace kivo
