/*
 * Edits, measures and draws one line of UTF-16 text with a caret and a selection. Insertion,
 * deletion and caret movement first clamp both ends of the selection, because an owner may assign
 * `text` directly, and then work on valid positions. Deleting and moving by word share the same
 * two boundary helpers, whose results are rounded to caret stops so that no combining sequence is
 * split. Drawing records the rectangle and font that later hit tests measure with, so a field must
 * be drawn before the mouse can be mapped to a position. Both use one cached layout, rebuilt when
 * the shown text or font differs.
 */
#include "ui/text/edit_field.h"

#include <algorithm>
#include <utility>

#include "ui/canvas_layout.h"
#include "ui/text/text_classes.h"

namespace kivo {

namespace {}  // namespace

// Skips the rest of the current word, then the white space after it, so the result is the start of
// the next word: in "one two" position 0 goes to 3 and then to 4.
std::size_t fieldWordRight(std::u16string_view text, std::size_t length, std::size_t pos) {
    length = std::min(length, text.size());
    while (pos < length && !isTextSpace(text[pos])) ++pos;
    while (pos < length && isTextSpace(text[pos])) ++pos;
    return std::min(pos, length);
}

// Skips white space first and the word second, the mirror of fieldWordRight: in "one two  "
// position 9 goes to 7 and then to 4.
std::size_t fieldWordLeft(std::u16string_view text, std::size_t pos) {
    pos = std::min(pos, text.size());
    while (pos > 0 && isTextSpace(text[pos - 1])) --pos;
    while (pos > 0 && !isTextSpace(text[pos - 1])) --pos;
    return pos;
}

void EditField::clampPositions() {
    caret = std::min<std::uint64_t>(caret, text.size());
    anchor = std::min<std::uint64_t>(anchor, text.size());
}

// One bullet per code unit keeps positions in the shown text equal to positions in `text`, so
// carets and ranges need no conversion.
std::u16string EditField::shownText() const {
    return password ? std::u16string(text.size(), u'\u2022') : text;
}

// Being const, this cannot call clampPositions, so it limits both ends itself; substr throws when
// the start lies beyond the text.
std::u16string EditField::selectedText() const {
    std::size_t a = std::min<std::uint64_t>(std::min(caret, anchor), text.size());
    std::size_t b = std::min<std::uint64_t>(std::max(caret, anchor), text.size());
    return text.substr(a, b - a);
}

void EditField::setText(std::u16string value) {
    text = std::move(value);
    caret = anchor = text.size();
    scrollX = 0;
}

void EditField::selectAll() {
    anchor = 0;
    caret = text.size();
}

// Returns whether the text changed. Unwanted units are dropped one by one rather than refusing the
// whole string: a pasted "ab", line feed, "cd" becomes "abcd".
bool EditField::insert(std::u16string_view s) {
    std::u16string kept;
    for (char16_t u : s)
        if (u >= 0x20 && (!digitsOnly || (u >= u'0' && u <= u'9'))) kept.push_back(u);
    if (kept.empty()) return false;
    clampPositions();
    std::size_t a = std::min(caret, anchor), b = std::max(caret, anchor);
    std::size_t rest = text.size() - (b - a);
    // The selection is about to be replaced, so its units count as free: with 65530 units and 10
    // selected, 15 new ones fit. An owner's text already over the limit gives 0 instead of an
    // unsigned wraparound.
    std::size_t room = rest < kFieldMaxLength ? kFieldMaxLength - rest : 0;
    if (kept.size() > room) {
        kept.resize(room);
        if (!kept.empty() && isHighSurrogate(kept.back())) kept.pop_back();  // never half a pair
    }
    // The second half of a typed pair whose first half found no room has nothing to join.
    if (kept.size() == 1 && isLowSurrogate(kept[0]) && !(a > 0 && isHighSurrogate(text[a - 1]))) kept.clear();
    // Leaving before the replace keeps the selected text when nothing can take its place.
    if (kept.empty()) return false;
    text.replace(a, b - a, kept);
    caret = anchor = a + kept.size();
    return true;
}

bool EditField::deleteSelection() {
    clampPositions();
    if (caret == anchor) return false;
    std::size_t a = std::min(caret, anchor), b = std::max(caret, anchor);
    text.erase(a, b - a);
    caret = anchor = a;
    return true;
}

bool EditField::backspace(bool word) {
    clampPositions();
    if (caret != anchor) return deleteSelection();
    if (caret == 0) return false;
    std::size_t from =
        word ? caretStopAtOrBefore(text, fieldWordLeft(text, caret)) : caretStopBefore(text, caret);
    text.erase(from, caret - from);
    caret = anchor = from;
    return true;
}

bool EditField::deleteForward(bool word) {
    clampPositions();
    if (caret != anchor) return deleteSelection();
    if (caret >= text.size()) return false;
    std::size_t to = word ? caretStopAtOrAfter(text, fieldWordRight(text, text.size(), caret))
                          : caretStopAfter(text, caret);
    text.erase(caret, to - caret);
    anchor = caret;
    return true;
}

void EditField::moveCaret(int direction, bool word, bool extend) {
    clampPositions();
    // Without extending, a selection collapses to its edge in the direction of travel and the
    // caret goes no further, even by word: with 2 to 5 selected, right gives 5.
    if (!extend && caret != anchor) {
        caret = anchor = direction < 0 ? std::min(caret, anchor) : std::max(caret, anchor);
        return;
    }
    std::size_t to;
    if (direction >= 0)
        to = word ? caretStopAtOrAfter(text, fieldWordRight(text, text.size(), caret))
                  : caretStopAfter(text, caret);
    else
        to = word ? caretStopAtOrBefore(text, fieldWordLeft(text, caret)) : caretStopBefore(text, caret);
    caret = to;
    if (!extend) anchor = to;
}

const CanvasLayout& EditField::shownLayout(Canvas& canvas) {
    std::u16string shown = shownText();
    if (!layout || layoutText != shown || !sameFont(layoutFont, font)) {
        // A new layout is made instead of changing the old one, which copies of this field may
        // still share.
        layout = std::make_shared<const CanvasLayout>(canvas, shown, font, -1.0f, true);
        layoutText = std::move(shown);
        layoutFont = font;
    }
    return *layout;
}

std::uint64_t EditField::caretAt(Canvas& canvas, float x) {
    if (text.empty()) return 0;
    const CanvasLayout& l = shownLayout(canvas);
    // Adding scrollX turns an x relative to textRect into one relative to the start of the text;
    // half the height keeps the hit on the single line.
    std::size_t pos = l.hitTest(x + scrollX, l.height() / 2);
    // Bullets stop after every code unit; the caret must still not split a pair of the real text.
    return password ? caretStopAtOrBefore(text, pos) : pos;
}

void EditField::draw(Canvas& canvas, Rect r, const FontSpec& f, Color textColor, Color hintColor,
                     Color selectionColor, bool focused, bool caretShown) {
    textRect = r;
    font = f;
    placed = true;
    clampPositions();
    const CanvasLayout& l = shownLayout(canvas);

    // Keep the caret inside the box, and leave no empty space at the right once the text fits.
    float caretX = l.caret(caret).x;
    // With width 100 and the caret at 150, scrollX becomes 52 and the caret shows at 98. If the
    // text then shrinks to 120, the last step lowers scrollX to 22; at 60 it becomes 0.
    if (caretX - scrollX > r.width - 2) scrollX = caretX - r.width + 2;
    if (caretX - scrollX < 0) scrollX = caretX;
    float fullWidth = l.width();
    if (r.width - 2 > fullWidth - scrollX) scrollX = std::max(fullWidth - r.width + 2, 0.0f);

    canvas.pushClip({r.x - 1, r.y, r.width + 3, r.height});
    float origin = r.x - scrollX;
    if (!text.empty() || hint.empty()) {
        if (focused && caret != anchor) {
            std::vector<Rect> boxes;
            l.rangeBoxes(std::min(caret, anchor), std::max(caret, anchor), false, boxes);
            for (const Rect& b : boxes)
                canvas.fillRect({origin + b.x, r.y + r.height / 2 - 0.75f * f.size, b.width, 1.5f * f.size},
                                selectionColor);
        }
        l.draw(canvas, origin, r.y + (r.height - l.height()) / 2, textColor);
    } else {
        canvas.drawText(hint, r, f, hintColor, kAlignLeft, true, true, false);
    }
    if (focused && caretShown)
        canvas.fillRect({origin + caretX, r.y + r.height / 2 - 0.72f * f.size, 1.4f, 1.44f * f.size},
                        textColor);
    canvas.popClip();
}

}  // namespace kivo
