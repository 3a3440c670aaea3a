#pragma once
// The program keeps text as UTF-8; the screen layer (canvas, text fields, menus, toasts) works in UTF-16,
// whose code units are what caret positions count.

#include <string>
#include <string_view>

namespace kivo {

// Malformed UTF-8 becomes U+FFFD, one per byte that cannot start or continue a character.
std::u16string toWide(std::string_view utf8);
// A lone surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view wide);

}  // namespace kivo
