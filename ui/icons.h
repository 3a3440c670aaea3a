#pragma once
// The program's pictograms: outline artwork in a 24-unit box, stroked with round caps and joins at about
// 2 units; one row ("contrast") also has a filled part. Drawn by Canvas::drawIcon by name.

#include <cstddef>

namespace kivo {

struct IconRow {
    const char* name;
    const char* stroke;
    const char* fill;  // null for all rows but one
};

inline constexpr std::size_t kIconCount = 57;
extern const IconRow kIcons[kIconCount];

// The row of that exact name, or null.
const IconRow* findIcon(const char* name, std::size_t length);

}  // namespace kivo
