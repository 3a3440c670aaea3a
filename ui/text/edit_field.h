#pragma once
// The program's own single-line text box: a plain record owned by the window that shows it. The window
// draws it every paint (Surface::editField), keys reach it through Surface::keyInField, typed characters
// and the mouse through the Surface base. Text is UTF-16; positions count UTF-16 code units and always
// lie between whole characters (never inside a surrogate pair or a combining sequence).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ui/canvas.h"

namespace kivo {

class CanvasLayout;

// The longest text a field takes by typing or pasting: a single line beyond this could not be laid out.
inline constexpr std::size_t kFieldMaxLength = 65535;

struct EditField {
    std::u16string text;      // never holds characters below U+0020 when edited here (owners may assign any)
    std::u16string hint;      // drawn while `text` is empty
    bool password = false;    // shown as bullets; copying and cutting put nothing on the clipboard
    bool digitsOnly = false;  // insertion keeps only "0" to "9"
    std::uint64_t caret = 0;
    std::uint64_t anchor = 0;  // the selection is min(caret, anchor) to max(caret, anchor)
    float scrollX = 0;         // how far the text is shifted left so the caret stays visible
    Rect textRect;             // where the latest paint drew the text; mouse x is taken relative to it
    bool placed = false;       // set by every draw; owners clear it at the start of each paint
    FontSpec font;             // the font of the latest draw, for hit testing

    EditField() = default;

    bool insert(std::u16string_view s);
    bool deleteSelection();
    bool backspace(bool word);
    bool deleteForward(bool word);
    void moveCaret(int direction, bool word, bool extend);
    std::uint64_t caretAt(Canvas& canvas, float x);
    void draw(Canvas& canvas, Rect r, const FontSpec& f, Color textColor, Color hintColor,
              Color selectionColor, bool focused, bool caretShown);

    // The text as drawn and measured: `text`, or one bullet per code unit in password mode.
    std::u16string shownText() const;
    std::u16string selectedText() const;
    bool hasSelection() const { return caret != anchor; }
    void selectAll();
    // Replaces the whole text: the caret at its end, nothing selected, scrolled back to the start.
    void setText(std::u16string value);

private:
    // The layout of the shown text in the latest font, kept between paints and hit tests; copies of the
    // field share it until one of them changes.
    const CanvasLayout& shownLayout(Canvas& canvas);
    void clampPositions();

    std::shared_ptr<const CanvasLayout> layout;
    std::u16string layoutText;
    FontSpec layoutFont;
};

// Word boundaries of a field: only white space separates words.
std::size_t fieldWordRight(std::u16string_view text, std::size_t length, std::size_t pos);
std::size_t fieldWordLeft(std::u16string_view text, std::size_t pos);

}  // namespace kivo
