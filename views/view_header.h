#pragma once
// The head of the notes, calendar and tasks views' left column: the Settings button and the view's way
// back to the mail, side by side, and the column's big accent button under them.

#include <string>

#include "ui/surface.h"

namespace kivo {

// Draws the two 32 px buttons from (x, y): Settings (kind 7), then 8 px on the labelled "Mail" button of
// `backKind` with its tooltip. Returns the x where the buttons end.
float viewHeader(Surface& s, float x, float y, int backKind, const std::u16string& backTooltip);

// The column's "New ..." button over `r`: accent (halfway to its deep shade under the pointer), a "plus"
// and the label centred together, in capitals of the display font where the theme sets its buttons so.
// Registers `kind` with the tooltip.
void newItemButton(Surface& s, Rect r, std::u16string_view label, int kind, const std::u16string& tooltip);

}  // namespace kivo
