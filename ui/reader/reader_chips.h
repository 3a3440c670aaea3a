#pragma once
// Where a reader's attachment chips go: each chip's width, row and x, laid out once per paint and used
// both to size the attachment area and to draw it, so the area always holds every chip.

#include <string>
#include <vector>

#include "format/attachment.h"
#include "ui/canvas.h"

namespace kivo {

struct Chip {
    std::u16string name;
    std::u16string size;  // the size label
    float sizeWidth = 0;
    float x = 0;
    float width = 0;
    int row = 0;
};

struct ChipLayout {
    std::vector<Chip> chips;
    int rows = 0;
};

// Chips start at `left`; a chip that would end past `limit` starts the next row (unless it is the row's
// first). Names are measured at most 260 wide, and a chip is never wider than the row (its name is cut).
ChipLayout layoutChips(Canvas& canvas, const FontSpec& font, const std::vector<Attachment>& attachments,
                       float left, float limit);

}  // namespace kivo
