#pragma once
// The unread badge: a red disc with the number of unread messages in white, laid over the program's icon
// where the desktop shows the window (task bars, window switchers).

#include <cstdint>
#include <string>
#include <vector>

namespace kivo {

// What the disc says: the number below 100, else "99+".
std::u16string badgeText(int64_t total);

// The disc alone, size × size premultiplied 0xAARRGGBB pixels row by row; empty when it cannot be drawn
// (total below 1, no picture).
std::vector<std::uint32_t> drawUnreadBadge(int64_t total, int size);

// The program's icon with the disc on its lower right quarter, size × size like drawUnreadBadge.
std::vector<std::uint32_t> drawBadgedIcon(int64_t total, int size);

}  // namespace kivo
