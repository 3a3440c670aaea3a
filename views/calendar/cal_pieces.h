#pragma once
// The small pieces every calendar and tasks screen draws with: an item's title (struck through when done),
// the invitation card's answer buttons, the event card's buttons and detail lines, the event editor's
// start and end rows, and a calendar settings row. Each draws where the caller's pen stands, registers its
// clickable region on the window and moves the pen on by its own fixed rule, so a screen is laid out by
// calling them one after the other:
//
//   Pen pen{card.x + 28, card.y + 80, card.width - 56};
//   eventCardLine(*this, pen, "clock", when, repeats, t[Role::text]);  // the pen moves down
//   Pen buttons{card.x + card.width - 28, card.y + card.height - 64, 0};
//   eventCardButton(*this, buttons, u"Edit", "edit", kHotEventEdit, true, t[Role::onAccent]);  // leftwards
//
// Sizes are in DIPs; colours are the roles of the window's theme.

#include <string>
#include <string_view>

#include "ui/surface.h"

namespace kivo {

// Where the next piece goes: its left edge (the right edge for the event card's buttons), its top, and the
// width it may take.
struct Pen {
    float x = 0;
    float y = 0;
    float width = 0;
};

// The fonts of the pieces' labels, for callers that lay out beside them.
FontSpec answerButtonFont(const Surface& s);  // invitation answers
FontSpec cardButtonFont(const Surface& s);    // the event card's buttons
FontSpec choiceValueFont(const Surface& s);   // the value of a settings row

// Whether the pointer is over `r` now. Unlike Surface::isHot it holds for a region drawn before it is
// registered in this frame (the regions are registered again from empty on every paint).
bool underPointer(const Surface& s, Rect r);

// An item's title on one line in `r`, cut with an ellipsis, vertically centred. A done item is drawn in
// muted text and struck through under the text (never past the box); anything else in text.
void drawItemTitle(Surface& s, std::u16string_view title, Rect r, const FontSpec& font, bool done);

// The width of an answer of the invitation card (see inviteCardButton).
float inviteCardButtonWidth(Surface& s, std::u16string_view label, bool withIcon);

// One answer of the invitation card, left to right: 30 high, label width + 26 wide (+ 18 with an icon), at
// most `maxWidth` (the label then cut);
// primary (accent), selected (the card's `highlight` at 18 %) or plain. Registers kind 144 with the answer
// as its index; the pen moves right by the width + 8.
void inviteCardButton(Surface& s, Pen& pen, std::u16string_view label, std::string_view icon, int answer,
                      bool selected, bool primary, Color highlight, float maxWidth = 1e9f);

// One button of the event card's bottom row, right to left from the pen: 36 high, label width + 48 wide.
// Registers `kind`; the Edit button's place is kept for eventEditButtonRect. The pen moves left by the
// width + 8.
void eventCardButton(Surface& s, Pen& pen, std::u16string_view label, std::string_view icon, int kind,
                     bool primary, Color iconColor);

// The event card's Edit button as last drawn; empty until a card has been drawn.
Rect eventEditButtonRect();

// One detail line of the event card: an icon, the text wrapped (at most 60 high) in `color`, and an
// optional muted second line under it. The pen moves down by the line's height + 8, at least 34.
void eventCardLine(Surface& s, Pen& pen, std::string_view icon, std::u16string_view text,
                   std::u16string_view second, Color color);

// The event editor's "Starts" or "Ends" row: the label, the date field and, unless the event lasts all
// day, the time field. The pen moves down by 46 either way.
void editorTimeRow(Surface& s, Pen& pen, std::u16string_view label, EditField& date, EditField& time,
                   bool allDay);

// The Save and Cancel buttons at the foot of the event and task editors, in `save` and `cancel`: Save filled
// with the accent (deeper while hovered) with a "check" before its label, Cancel plain with its label
// centred. They register `saveKind` (with the tooltip `saveTip`) and `cancelKind`.
void editorFooterButtons(Surface& s, Rect save, Rect cancel, int saveKind, int cancelKind,
                         const std::u16string& saveTip);

// The notes box of the event and task editors in `box`: a field's fill (`fill`) with a border that the
// accent takes while `area` has the focus, and `area` inside it.
void editorNotesBox(Surface& s, Rect box, TextArea& area, Color fill);

// An outlined button of the editors in `box` (its width from outlinedButtonWidth): the pointer's hover
// fill, a thin border, `icon` in `iconColor` sized to the box's height and `label` after it in
// `textColor`. Registers `kind`.
float outlinedButtonWidth(Surface& s, std::u16string_view label, const FontSpec& font);
void outlinedButton(Surface& s, Rect box, std::u16string_view label, std::string_view icon, Color iconColor,
                    Color textColor, const FontSpec& font, int kind, float iconStroke = 2);

// A sheet's body that scrolls in `band`: the regions registered since `firstHot` that lie outside the band
// are taken away again; the thumb at `x` shows where the band is in `content` (nothing when it all fits).
void dropHotsOutside(Surface& s, size_t firstHot, Rect band);
void bandThumb(Surface& s, Rect band, float x, float content, float scroll);

// One row of the calendar settings: title and description on the left, the value as a button at the
// right end (registered as `kind`, "Click to change"). The pen moves down by 54.
void settingsChoiceRow(Surface& s, Pen& pen, std::u16string_view title, std::u16string_view description,
                       std::u16string_view value, int kind);

}  // namespace kivo
