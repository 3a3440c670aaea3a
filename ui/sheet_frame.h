#pragma once
// The frame of a sheet over the main window: the rounded panel with its border, the title at its top left
// and the button that closes it (Esc) at its top right; and the pair of buttons at the foot of a small
// sheet (the action, and Cancel to its left). A form or question has a title of 18; a page (Settings, the
// shortcuts card, the mailbox form) one of 20, in capitals where the theme writes titles so.

#include <string>

#include "ui/surface.h"

namespace kivo {

struct SheetHead {
    std::u16string title{};
    float titleWidth = 0;  // 0: up to the close button
    bool page = false;     // the larger title of a page
    int closeKind = 0;     // the region the close button registers
    std::u16string closeTip = u"Cancel (Esc)";
    Color band{0, 0, 0, 0};  // a colour along the panel's top edge (the event card's), none when clear
};

// The panel, its border and the head in `r`.
void drawSheetFrame(Surface& s, Rect r, const SheetHead& head);
// The panel and its border alone, for a sheet whose head scrolls with its body (the mailbox form).
void drawSheetPanel(Surface& s, Rect r, Color band = {0, 0, 0, 0});
// The title and the close button at the top of `r`.
void drawSheetHead(Surface& s, Rect r, const SheetHead& head);

// The action button ending at `right`, `top` down, 40 high and as wide as its label needs but at least
// `minWidth` (the accent; dimmed and unclickable, saying `busyLabel`, while `busy`), and Cancel 110 to its
// left; they register `actionKind` and `cancelKind`.
void drawSheetButtons(Surface& s, float right, float top, float minWidth, const std::u16string& label,
                      const std::u16string& busyLabel, bool busy, int actionKind, int cancelKind);

}  // namespace kivo
