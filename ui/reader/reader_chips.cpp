/*
 * Places attachment chips from left to right in one pass, wrapping into rows as the width runs
 * out.
 */
#include "ui/reader/reader_chips.h"

#include <algorithm>

#include "core/safe_file_name.h"
#include "ui/reader/reader_state.h"
#include "ui/wide_text.h"

namespace kivo {

ChipLayout layoutChips(Canvas& canvas, const FontSpec& font, const std::vector<Attachment>& attachments,
                       float left, float limit) {
    ChipLayout out;
    if (attachments.empty()) return out;
    out.rows = 1;
    float x = left;
    int row = 0;
    for (const Attachment& a : attachments) {
        Chip chip;
        chip.name = toWide(safeFileName(a.name));
        chip.size = attachmentSizeText(a.size);
        chip.sizeWidth = canvas.measureText(chip.size, font);
        float nameWidth = std::min(canvas.measureText(chip.name, font), 260.0f);
        // Never wider than a row: the name is cut instead.
        chip.width = std::min(nameWidth + chip.sizeWidth + 52, std::max(limit - left, chip.sizeWidth + 52));
        // With left 0, limit 400 and chips 180 wide, x is 0, then 188; the third would end at 556,
        // so it starts row 1. Without the first test, a chip wider than the row would leave an
        // empty row above it.
        if (x > left && x + chip.width > limit) {
            ++row;
            x = left;
        }
        chip.x = x;
        chip.row = row;
        x += chip.width + 8;
        out.chips.push_back(std::move(chip));
    }
    out.rows = row + 1;
    return out;
}

}  // namespace kivo
