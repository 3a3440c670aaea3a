#pragma once
// Colours stored as text ("#22d3ee").

#include <string_view>

#include "ui/canvas.h"

namespace kivo {

// "#" and six hexadecimal digits; anything else gives the default "#ff3b2b".
Color parseColor(std::string_view text);
// The colour of "#" and six hexadecimal digits; `fallback` for any other text.
Color parseHexColor(std::string_view text, Color fallback);

}  // namespace kivo
