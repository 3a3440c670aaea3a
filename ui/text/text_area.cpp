#include "ui/text/text_area.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "ui/canvas_layout.h"
#include "ui/text/text_classes.h"
#include "ui/wide_text.h"

namespace kivo {

namespace {

constexpr float kCaretWidth = 1.5f;
constexpr float kInkMargin = 0.25f;  // of the font size
constexpr float kNoRows = std::numeric_limits<float>::infinity();

}  // namespace

std::u16string normaliseAreaText(std::u16string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char16_t u = s[i];
        if (u == u'\r') {
            out.push_back(u'\n');
            if (i + 1 < s.size() && s[i + 1] == u'\n') ++i;
        } else if (u == u'\t' || u == u'\n' || u >= 0x20) {
            out.push_back(u);
        }
    }
    return out;
}

bool isAreaText(std::u16string_view s) {
    for (char16_t u : s)
        if (u < 0x20 && u != u'\t' && u != u'\n') return false;
    return true;
}

std::size_t areaWordLeft(std::u16string_view text, std::size_t pos) {
    pos = std::min(pos, text.size());
    while (pos > 0 && isTextSpace(text[pos - 1])) --pos;
    if (pos == 0) return 0;
    if (!isWordUnit(text[pos - 1])) return pos - 1;
    while (pos > 0 && isWordUnit(text[pos - 1])) --pos;
    return pos;
}

std::size_t areaWordRight(std::u16string_view text, std::size_t length, std::size_t pos) {
    length = std::min(length, text.size());
    if (pos >= length) return pos;
    // At a line break the move steps over it, so the caret never sticks at a line's end.
    if (text[pos] == u'\n') return pos + 1;
    if (isWordUnit(text[pos])) {
        while (pos < length && isWordUnit(text[pos])) ++pos;
    } else if (!isTextSpace(text[pos])) {
        ++pos;
    }
    while (pos < length && text[pos] != u'\n' && isTextSpace(text[pos])) ++pos;
    return pos;
}

void TextArea::clampPositions() {
    caret = std::min<std::uint64_t>(caret, text.size());
    anchor = std::min<std::uint64_t>(anchor, text.size());
}

std::u16string TextArea::selectedText() const {
    std::size_t a = std::min<std::uint64_t>(std::min(caret, anchor), text.size());
    std::size_t b = std::min<std::uint64_t>(std::max(caret, anchor), text.size());
    return text.substr(a, b - a);
}

void TextArea::setText(std::u16string_view s) {
    const std::size_t before = text.size();
    text = normaliseAreaText(s);
    noteEdit(0, before, text.size());
    caret = anchor = 0;
    scrollY = 0;
    undoStack.clear();
    redoStack.clear();
    undoTextUnits = 0;
    followCaret = true;
    lastEdit = 0;
    preferredX = -1;
    layoutCache.clear();
}

void TextArea::replaceText(std::size_t from, std::size_t length, std::u16string_view with) {
    recordEdit(from, length, with.size());
    spliceText(from, length, with);
}

void TextArea::spliceText(std::size_t from, std::size_t length, std::u16string_view with) {
    spliceText(from, length, with.size(), [with](char16_t* at) { std::copy(with.begin(), with.end(), at); });
}

void TextArea::spliceText(std::size_t from, std::size_t length, std::size_t units,
                          const std::function<void(char16_t*)>& write) {
    // The kept layout learns the range from here instead of comparing the whole text again.
    const bool held = layoutCache.holds(text);
    noteEdit(from, length, units);
    // A text that must move to a larger buffer gets room to grow in: after a long paste the next key would
    // otherwise move the whole text again, into memory never touched before, which costs far more than the
    // copy itself.
    const std::size_t size = text.size() - length + units;
    if (size > text.capacity()) text.reserve(size + size / 2);
    text.replace(from, length, units, u'\0');
    write(text.data() + from);
    if (held) layoutCache.replace(text, from, length, units);
}

void TextArea::noteEdit(std::size_t from, std::size_t length, std::size_t inserted) {
    if (!edits.any) {
        edits = {from, length, inserted, true};
        return;
    }
    // In the text before this change, the earlier edits cover [edits.from, edits.from + edits.added);
    // past that the text is the old one shifted by added - removed.
    const std::size_t start = std::min(edits.from, from);
    const std::size_t end = std::max(edits.from + edits.added, from + length);
    const std::size_t oldEnd = end - edits.added + edits.removed;
    edits.removed = oldEnd - start;
    edits.added = end - length + inserted - start;
    edits.from = start;
}

AreaEdits TextArea::takeEdits() {
    AreaEdits taken = edits;
    edits = {};
    return taken;
}

void TextArea::keepWithinBudget() {
    while (undoBytes() > kUndoBytes && undoStack.size() > 1) {
        undoTextUnits -= undoStack.front().text.size();
        undoStack.erase(undoStack.begin());
    }
    while (undoBytes() > kUndoBytes && redoStack.size() > 1) {
        undoTextUnits -= redoStack.front().text.size();
        redoStack.erase(redoStack.begin());
    }
}

void TextArea::pushUndo(int kind, bool force) {
    if (kind == 0 || force || kind != lastEdit || undoStack.empty()) {
        UndoState step;
        step.caret = caret;
        step.anchor = anchor;
        undoStack.push_back(std::move(step));
        if (undoStack.size() > kUndoSteps) {
            undoTextUnits -= undoStack.front().text.size();
            undoStack.erase(undoStack.begin());
        }
        for (const UndoState& s : redoStack) undoTextUnits -= s.text.size();
        redoStack.clear();
    }
    lastEdit = kind;
}

// Called before the units [from, from + length) of the text become `inserted` new ones: the open step
// widens to cover them, keeping the text as it was before the step's first edit.
void TextArea::recordEdit(std::size_t from, std::size_t length, std::size_t inserted) {
    if (undoStack.empty()) return;
    UndoState& step = undoStack.back();
    const std::size_t before = step.text.size();
    if (step.empty) {
        step.empty = false;
        step.from = from;
        step.length = inserted;
        step.text.assign(text, from, length);
    } else {
        // Outside the step's range the text is still what it was when the step opened.
        const std::size_t start = std::min<std::size_t>(step.from, from);
        const std::size_t stepEnd = step.from + step.length;
        const std::size_t end = std::max(stepEnd, from + length);
        if (end > stepEnd) step.text.append(text, stepEnd, end - stepEnd);
        if (start < step.from) step.text.insert(0, text, start, step.from - start);
        step.from = start;
        step.length = end - start - length + inserted;
    }
    undoTextUnits += step.text.size() - before;
    keepWithinBudget();
}

// Takes the newest step of one stack and keeps its opposite on the other.
bool TextArea::takeStep(std::vector<UndoState>& from, std::vector<UndoState>& to) {
    if (from.empty()) return false;
    UndoState step = std::move(from.back());
    from.pop_back();
    undoTextUnits -= step.text.size();
    if (step.from + step.length > text.size()) {
        // The text was changed behind the area's back: no step fits it any more.
        undoStack.clear();
        redoStack.clear();
        undoTextUnits = 0;
        return false;
    }
    UndoState back;
    back.empty = false;
    back.caret = caret;
    back.anchor = anchor;
    back.from = step.from;
    back.length = step.text.size();
    back.text.assign(text, step.from, step.length);
    undoTextUnits += back.text.size();
    spliceText(step.from, step.length, step.text);
    to.push_back(std::move(back));
    caret = step.caret;
    anchor = step.anchor;
    clampPositions();
    modified = true;
    followCaret = true;
    lastEdit = 0;
    preferredX = -1;
    keepWithinBudget();
    return true;
}

bool TextArea::insert(std::u16string_view s, bool typing) {
    // Normal text (nearly every paste) goes in as it is, without a copy of its own, unless it is a part of
    // this text, which the edit moves.
    std::u16string normalised;
    std::u16string_view n = s;
    const std::less<const char16_t*> less;
    const bool ofThisText = !less(s.data(), text.data()) && !less(text.data() + text.size(), s.data());
    if (ofThisText || !isAreaText(s)) n = normalised = normaliseAreaText(s);
    return insertUnits(n.size(), typing && n.size() == 1 && n[0] != u'\n',
                       [n](char16_t* at) { std::copy(n.begin(), n.end(), at); });
}

bool TextArea::insertUtf8(std::string_view s, bool typing) {
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') return insert(toWide(s), typing);
    // Converted straight into its place in the text: a paste of megabytes needs no copy in between.
    const std::size_t units = wideLength(s);
    return insertUnits(units, typing && units == 1 && s != "\n", [s](char16_t* at) { writeWide(s, at); });
}

bool TextArea::insertUnits(std::size_t units, bool oneTyped, const std::function<void(char16_t*)>& write) {
    clampPositions();
    if (units == 0 && caret == anchor) return false;
    pushUndo(oneTyped ? 1 : 0, caret != anchor);
    std::size_t a = std::min(caret, anchor), b = std::max(caret, anchor);
    recordEdit(a, b - a, units);
    spliceText(a, b - a, units, write);
    caret = anchor = a + units;
    modified = true;
    followCaret = true;
    preferredX = -1;
    return true;
}

bool TextArea::deleteSelection() {
    clampPositions();
    pushUndo(0, false);
    std::size_t a = std::min(caret, anchor), b = std::max(caret, anchor);
    replaceText(a, b - a, {});
    caret = anchor = a;
    modified = true;
    followCaret = true;
    preferredX = -1;
    return true;
}

bool TextArea::eraseSelection() {
    return caret != anchor && deleteSelection();
}

bool TextArea::backspace(bool word) {
    clampPositions();
    if (caret != anchor) return deleteSelection();
    if (caret == 0) return false;
    pushUndo(2, false);
    std::size_t from =
        word ? caretStopAtOrBefore(text, areaWordLeft(text, caret)) : caretStopBefore(text, caret);
    replaceText(from, caret - from, {});
    caret = anchor = from;
    modified = true;
    followCaret = true;
    preferredX = -1;
    return true;
}

bool TextArea::deleteForward(bool word) {
    clampPositions();
    if (caret != anchor) return deleteSelection();
    if (caret >= text.size()) return false;
    pushUndo(2, false);
    std::size_t to = word ? caretStopAtOrAfter(text, areaWordRight(text, text.size(), caret))
                          : caretStopAfter(text, caret);
    replaceText(caret, to - caret, {});
    anchor = caret;
    modified = true;
    followCaret = true;
    preferredX = -1;
    return true;
}

bool TextArea::undo() {
    return takeStep(undoStack, redoStack);
}

bool TextArea::redo() {
    return takeStep(redoStack, undoStack);
}

void TextArea::setCaret(std::size_t pos, bool extend) {
    caret = caretStopAtOrBefore(text, std::min(pos, text.size()));
    if (!extend) anchor = caret;
    clampPositions();
    lastEdit = 0;
    followCaret = true;
}

void TextArea::moveCaret(int direction, bool word, bool extend) {
    preferredX = -1;
    clampPositions();
    lastEdit = 0;
    followCaret = true;
    if (!extend && caret != anchor) {
        caret = anchor = direction < 0 ? std::min(caret, anchor) : std::max(caret, anchor);
        return;
    }
    std::size_t to;
    if (direction >= 0)
        to = word ? caretStopAtOrAfter(text, areaWordRight(text, text.size(), caret))
                  : caretStopAfter(text, caret);
    else
        to = word ? caretStopAtOrBefore(text, areaWordLeft(text, caret)) : caretStopBefore(text, caret);
    caret = std::min<std::size_t>(to, text.size());
    if (!extend) anchor = caret;
}

void TextArea::selectWordAt(std::size_t pos) {
    std::size_t n = text.size(), a, b;
    if (pos >= n) {
        a = b = n;
    } else if (isWordUnit(text[pos])) {
        a = b = pos;
        while (a > 0 && isWordUnit(text[a - 1])) --a;
        while (b < n && isWordUnit(text[b])) ++b;
    } else if (pos > 0 && isWordUnit(text[pos - 1])) {
        a = b = pos;
        while (a > 0 && isWordUnit(text[a - 1])) --a;
    } else {
        a = pos;
        b = caretStopAfter(text, pos);
    }
    anchor = caretStopAtOrBefore(text, a);
    caret = caretStopAtOrAfter(text, b);
    preferredX = -1;
    lastEdit = 0;
}

void TextArea::selectAll() {
    anchor = 0;
    caret = text.size();
    preferredX = -1;
    lastEdit = 0;
}

AreaLayout* TextArea::layout(Canvas& canvas, float width) {
    return layoutCache.sync(canvas, text, width, font) ? &layoutCache : nullptr;
}

CaretBox TextArea::caretRect(Canvas& canvas) {
    CaretBox c;
    clampPositions();
    if (AreaLayout* l = layout(canvas, viewRect.width)) c = l->caret(caret);
    if (c.height <= 0) c.height = 1.3f * font.size;
    return c;
}

std::size_t TextArea::hitTest(Canvas& canvas, float x, float y) {
    AreaLayout* l = layout(canvas, viewRect.width);
    return l ? std::min(l->hitTest(x, y + scrollY), text.size()) : 0;
}

float TextArea::contentHeight(Canvas& canvas, float width) {
    AreaLayout* l = layout(canvas, width);
    return l ? l->height() : 0;
}

float TextArea::scrollBy(float delta, float viewHeight) {
    float h = layoutCache.valid() ? layoutCache.height() : 0;
    scrollY = std::clamp(scrollY + delta, 0.0f, std::max(h - viewHeight + 8, 0.0f));
    return scrollY;
}

void TextArea::moveLines(Canvas& canvas, int lines, bool extend) {
    clampPositions();
    CaretBox c = caretRect(canvas);
    if (preferredX < 0) preferredX = c.x;
    float target = c.y + c.height / 2 + static_cast<float>(lines) * c.height;
    AreaLayout* l = layout(canvas, viewRect.width);
    float height = l ? l->height() : 0;
    std::size_t pos;
    if (target < 0)
        pos = 0;
    else if (target > height)
        pos = text.size();
    else
        pos = std::min(l->hitTest(preferredX, target), text.size());
    caret = pos;
    if (!extend) anchor = pos;
    lastEdit = 0;
    followCaret = true;
}

void TextArea::lineHome(Canvas& canvas, bool extend) {
    clampPositions();
    AreaLayout* l = layout(canvas, viewRect.width);
    caret = l ? l->lineAt(caret).start : 0;
    if (!extend) anchor = caret;
    lastEdit = 0;
    followCaret = true;
}

void TextArea::lineEnd(Canvas& canvas, bool extend) {
    clampPositions();
    std::size_t pos = text.size();
    if (AreaLayout* l = layout(canvas, viewRect.width)) {
        AreaLine line = l->lineAt(caret);
        pos = line.start + line.length;
        // A wrapped line ends before the spaces it broke at.
        if (line.wrapped)
            while (pos > line.start && isTextSpace(text[pos - 1])) --pos;
    }
    caret = std::min(pos, text.size());
    if (!extend) anchor = caret;
    lastEdit = 0;
    followCaret = true;
}

bool TextArea::PictureKey::operator==(const PictureKey& o) const {
    auto same = [](Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; };
    return view.x == o.view.x && view.y == o.view.y && view.width == o.view.width &&
           view.height == o.view.height && !(font < o.font) && !(o.font < font) && same(text, o.text) &&
           same(hint, o.hint) && same(selection, o.selection);
}

float TextArea::scrollFor(AreaLayout& l, float viewHeight, bool focused, float pixel) const {
    float scroll = scrollY;
    if (followCaret && focused) {
        CaretBox c = l.caret(caret);
        if (c.y - scroll < 0) scroll = c.y;
        if (c.y + c.height - scroll > viewHeight) scroll = c.y + c.height - viewHeight + 4;
    }
    scroll = std::clamp(scroll, 0.0f, std::max(l.height() - viewHeight + 8, 0.0f));
    // On whole device pixels: a scroll then moves the kept picture of the view by whole pixels, and what
    // it shows is what drawing the text there anew would show.
    return pixel > 0 ? std::round(scroll / pixel) * pixel : scroll;
}

void TextArea::drawView(Canvas& canvas, AreaLayout& l, Rect view, Color textColor, Color hintColor,
                        Color selectionColor, bool focused, bool caretShown) {
    canvas.pushClip(view);
    if (text.empty() && !hint.empty())
        canvas.drawText(hint, view, font, hintColor, kAlignLeft, false, false, true);
    float originY = view.y - scrollY;
    if (caret != anchor) {
        Color band = selectionColor;
        if (!focused) band.a *= 0.6f;
        std::vector<Rect> boxes;
        l.boxes(std::min(caret, anchor), std::max(caret, anchor), scrollY, scrollY + view.height, boxes);
        for (const Rect& b : boxes)
            canvas.fillRect({view.x + b.x, originY + b.y, std::max(b.width, 5.0f), b.height}, band);
    }
    l.draw(view.x, originY, scrollY, scrollY + view.height, textColor);
    if (focused && caretShown) {
        const CaretBox c = l.caret(caret);
        canvas.fillRect({view.x + c.x, originY + c.y, kCaretWidth, c.height}, textColor);
    }
    canvas.popClip();
}

void TextArea::draw(Canvas& canvas, Rect view, const FontSpec& f, Color textColor, Color hintColor,
                    Color selectionColor, bool focused, bool caretShown) {
    placed = true;
    viewRect = view;
    font = f;
    clampPositions();
    AreaLayout* l = layout(canvas, view.width);
    if (!l) return;
    const float pixel = 96 / std::max(canvas.dpi, 1.0f);
    scrollY = scrollFor(*l, view.height, focused, pixel);
    if (focused) followCaret = false;
    if (foreseenScroll >= 0 && foreseenScroll != scrollY) viewStale = true;
    foreseenScroll = -1;
    const bool hintShown = text.empty() && !hint.empty();

    // The view is drawn into a picture kept from the latest draw, in which only what changed is drawn
    // again: after a scroll the picture moves and only the rows that come into sight are new.
    const PictureKey key{view, f, textColor, hintColor, selectionColor};
    bool kept = false;
    bool direct = canvas.recordingMarks() || !drawnBefore || !canvas.placePicture(picture, view, kept);
    drawnBefore = true;
    if (!direct) {
        std::vector<Rect> rows;
        const float moved = scrollY - shown.scroll;
        const float movedPixels = moved / pixel;
        const int dy = static_cast<int>(std::lround(movedPixels));
        Box changed;
        bool whole = !kept || !shown.valid || !(key == pictureKey) || focused != shown.focused ||
                     hintShown != shown.hint || std::fabs(movedPixels - dy) > 0.01f ||
                     std::fabs(moved) >= view.height || !changesSince(*l, focused, caretShown, changed);
        if (whole) {
            rows.push_back(view);
        } else {
            canvas.scrollPicture(picture, moved);
            // What the move uncovered, with a pixel more for the view's edges between pixels.
            if (moved > 0)
                rows.push_back({view.x, view.y + view.height - moved - pixel, view.width, moved + pixel});
            if (moved < 0) rows.push_back({view.x, view.y, view.width, -moved + pixel});
            // What changed, with a DIP more all round for the edges of what was drawn between pixels.
            const float top = std::max(view.y, view.y - scrollY + changed.top - 1);
            const float bottom = std::min(view.y + view.height, view.y - scrollY + changed.bottom + 1);
            const float left = std::max(view.x, view.x + changed.left - 1);
            const float right = std::min(view.x + view.width, view.x + changed.right + 1);
            if (bottom > top && right > left) rows.push_back({left, top, right - left, bottom - top});
        }
        drawnAnew = 0;
        for (const Rect& r : rows) drawnAnew += r.height;
        // One box at a time: drawn under a clip of one rectangle, the edges of the caret and the selection
        // come out as drawing the whole view makes them.
        for (const Rect& r : rows) {
            if (!canvas.beginPicture(picture, r)) {
                direct = true;
                break;
            }
            drawView(canvas, *l, view, textColor, hintColor, selectionColor, focused, caretShown);
            canvas.endPicture();
        }
        if (!direct) {
            canvas.drawPicture(picture);
            pictureKey = key;
        }
    }
    if (direct) {
        // Straight onto the frame: the frame records what it draws, or no picture could be had.
        picture.release();
        drawnAnew = view.height;
        drawView(canvas, *l, view, textColor, hintColor, selectionColor, focused, caretShown);
    }
    shown = {true,
             scrollY,
             focused,
             focused && caretShown,
             hintShown,
             focused && caretShown ? l->caret(caret) : CaretBox{},
             std::min(caret, anchor),
             std::max(caret, anchor)};
}

bool TextArea::changesSince(AreaLayout& l, bool focused, bool caretShown, Box& out) {
    // Rows and boxes in the text's coordinates, gathered into one box.
    float left = kNoRows, right = -kNoRows, top = kNoRows, bottom = -kNoRows;
    auto add = [&](float x0, float x1, float y0, float y1) {
        left = std::min(left, x0);
        right = std::max(right, x1);
        top = std::min(top, y0);
        bottom = std::max(bottom, y1);
    };
    const bool caretNow = focused && caretShown;
    CaretBox c = caretNow ? l.caret(caret) : CaretBox{};
    if (caretNow != shown.caret || (caretNow && (c.x != shown.caretBox.x || c.y != shown.caretBox.y ||
                                                 c.height != shown.caretBox.height))) {
        if (shown.caret)
            add(shown.caretBox.x, shown.caretBox.x + kCaretWidth, shown.caretBox.y,
                shown.caretBox.y + shown.caretBox.height);
        if (caretNow) add(c.x, c.x + kCaretWidth, c.y, c.y + c.height);
    }
    float editTop, editBottom;
    l.changedBand(editTop, editBottom);
    const bool edited = editTop < editBottom;
    // With a margin for ink that reaches past its line (marks above, tails below).
    if (edited) add(0, viewRect.width, editTop - kInkMargin * font.size, editBottom + kInkMargin * font.size);
    std::size_t from = std::min(caret, anchor), to = std::max(caret, anchor);
    if (from != shown.from || to != shown.to) {
        // The old selection's positions are those of the old text: after an edit they may name other rows.
        if (edited && shown.from != shown.to) return false;
        auto rows = [&](std::size_t a, std::size_t b) {
            AreaLine first = l.lineAt(std::min(a, b)), last = l.lineAt(std::max(a, b));
            add(0, viewRect.width, first.top, last.top + last.height);
        };
        if (from == to || shown.from == shown.to) {
            if (from != to) rows(from, to);
            if (shown.from != shown.to) rows(shown.from, shown.to);
        } else {
            if (from != shown.from) rows(from, shown.from);
            if (to != shown.to) rows(to, shown.to);
        }
    }
    out = {left, right, top, bottom};
    return true;
}

Rect TextArea::damage(Canvas& canvas, bool focused, bool caretShown) {
    if (viewRect.width <= 0 || viewRect.height <= 0) return {};
    clampPositions();
    AreaLayout* l = layout(canvas, viewRect.width);
    if (!l || !shown.valid) return viewRect;
    const float scroll = scrollFor(*l, viewRect.height, focused, 96 / std::max(canvas.dpi, 1.0f));
    foreseenScroll = scroll;
    if (scroll != shown.scroll || focused != shown.focused || (text.empty() && !hint.empty()) != shown.hint)
        return viewRect;
    Box changed;
    if (!changesSince(*l, focused, caretShown, changed)) return viewRect;
    if (changed.top >= changed.bottom) return {};
    // In the window, within the view.
    const float y0 = std::max(viewRect.y, viewRect.y - scroll + changed.top);
    const float y1 = std::min(viewRect.y + viewRect.height, viewRect.y - scroll + changed.bottom);
    const float x0 = std::max(viewRect.x, viewRect.x + changed.left);
    const float x1 = std::min(viewRect.x + viewRect.width, viewRect.x + changed.right);
    if (y1 <= y0 || x1 <= x0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace kivo
