#pragma once
// A window's placement as stored in the settings: the 44 bytes of the placement record (length, flags,
// show command, minimised and maximised positions, normal rectangle; little-endian) written as 88
// lower-case hexadecimal characters.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/window.h"

namespace kivo {

struct WindowPlacement {
    std::uint32_t length = 44;
    std::uint32_t flags = 0;
    std::uint32_t showCmd = 1;  // 1 normal, 2 minimised, 3 maximised (0 hidden)
    std::int32_t minX = -1;
    std::int32_t minY = -1;
    std::int32_t maxX = -1;
    std::int32_t maxY = -1;
    PixelRect normal;
};

std::string encodePlacement(const WindowPlacement& p);
// False unless the text is exactly 88 characters of hexadecimal pairs; the length field is then 44.
bool decodePlacement(std::string_view text, WindowPlacement& out);
// Moves the rectangle, its size unchanged, so that it lies on the work area: right, then bottom, then
// left, then top edge; a window larger than the work area keeps its left and top edges on it.
PixelRect keepOnWorkArea(PixelRect r, const PixelRect& work);
// The rectangle fitted to the work area: made no larger than it, its right and bottom edges drawn in to the
// work area's as far as the least width and height allow, then moved onto it as keepOnWorkArea does. A
// rectangle wholly off the work area is moved onto it at its own size (only made no larger than it).
PixelRect fitOnWorkArea(PixelRect r, const PixelRect& work, int minWidth = 0, int minHeight = 0);

}  // namespace kivo
