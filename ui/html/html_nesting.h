#pragma once
// Bounds how deeply a mail's elements nest before the layout engine sees them. The engine's time grows
// with the square of the element depth when drawing nested inline elements, and exponentially with the
// depth of nested tables; a received mail must never hang the window.

#include <string>
#include <string_view>

namespace kivo {

// Elements nested deeper than this lose their tags (their content stays, in their parent's place).
inline constexpr int kLayoutDepthLimit = 100;
// Tables nested deeper than this become plain blocks (their rows and cells too).
inline constexpr int kTableDepthLimit = 8;

// The HTML unchanged when it stays within both limits; otherwise the parsed document written out again
// with the deeper elements unwrapped and the deeper tables flattened. Comments are dropped on the way.
std::string boundHtmlNesting(std::string html);

}  // namespace kivo
