#pragma once
// The pieces every section of the Settings page is drawn with: a section heading, a paragraph, an option
// row with its switch, and a card button. Each draws at the body's left edge x across its width w; those
// that take the running y move it on by their own rule. Colours are the roles of the window's theme.

#include <cstdint>
#include <string>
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

// The page for a section that shows what a Kivo server knows while this PC is not linked: what it is about
// "lives on a Kivo server", and a button (of `kind`) to the Kivo server section; y moves on by 50. Returns
// the button's region.
HotRect& drawNeedsServer(Surface& s, float x, float& y, float w, std::u16string_view what, int kind);

// "1 mailbox", "3 mailboxes": the number, then `one` when it is 1 and `many` otherwise.
std::u16string countedNoun(int64_t n, const char16_t* one, const char16_t* many);

// The fill of a card on the page: a shade between the window and the panel (half as strong in the grey
// theme).
Color settingsCardColor(const Theme& t);

}  // namespace kivo
