#pragma once
// The pieces every section of the Settings page is drawn with: a section heading, a paragraph, an option
// row with its switch, and a card button. Each draws at the body's left edge x across its width w; those
// that take the running y move it on by their own rule. Colours are the roles of the window's theme.

#include <string_view>

#include "ui/surface.h"

namespace kivo {

// A heading in small accent capitals; y moves on by 26.
void drawSectionHeading(Surface& s, float x, float& y, float w, std::u16string_view text);

// Text wrapped at w in `color`; y moves on by its height + 14.
void drawParagraph(Surface& s, float x, float& y, float w, std::u16string_view text, Color color);

// Title and description on the left of a 44 px row, a switch at its right end (accent when on). The row
// registers nothing: its caller registers the whole row.
void drawOptionRow(Surface& s, Rect row, std::u16string_view title, std::u16string_view description, bool on,
                   const FontSpec& titleFont, const FontSpec& descriptionFont);

// A button with an 18 px icon and a label: primary (accent fill) or plain (outlined). Returns its region.
HotRect& drawCardButton(Surface& s, Rect box, std::u16string_view label, std::string_view icon, int kind,
                        bool primary);

}  // namespace kivo
