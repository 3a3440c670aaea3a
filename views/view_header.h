#pragma once
// The head of the notes, calendar and tasks views' left column: the Settings button and the view's way
// back to the mail, side by side.

#include <string>

#include "ui/surface.h"

namespace kivo {

// Draws the two 32 px buttons from (x, y): Settings (kind 7), then 8 px on the labelled "Mail" button of
// `backKind` with its tooltip. Returns the x where the buttons end.
float viewHeader(Surface& s, float x, float y, int backKind, const std::u16string& backTooltip);

}  // namespace kivo
