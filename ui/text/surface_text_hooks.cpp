// The base handling of text fields, text areas and the reader's HTML view: keys, typed characters, presses,
// drags, the release and the wheel over them. Fields and areas answer here, and the window's reader (its
// scroll thumb, and the HTML body's hover, selection and clicks) when it has one.

#include <algorithm>

#include "ui/clipboard_text.h"
#include "ui/reader/reader_state.h"
#include "ui/surface.h"
#include "ui/wide_text.h"

namespace kivo {

// Returns false, leaving the clipboard alone, when there is no selection or it holds no text.
bool Surface::copySelection() {
    if (!reader || !reader->view || !reader->view->selecting) return false;
    std::string text = reader->view->selectedText();
    if (text.empty()) return false;
    copyText(hwnd, toWide(text));
    return true;
}

bool Surface::selectAllHtml() {
    if (!reader || !reader->view) return false;
    reader->view->selectAll();
    invalidate();
    return true;
}

// Takes one UTF-16 unit per call, so a character outside the basic plane comes as two calls, one
// per surrogate half. Control characters are dropped here because keys such as Enter and Backspace
// are handled by keyInArea and keyInField. A focused area takes precedence over a focused field.
void Surface::typeInFocused(char16_t ch) {
    if (ch < 0x20 || ch == 0x7F) return;
    std::u16string one(1, ch);
    if (focusedArea) {
        if (focusedArea->insert(one, true)) onAreaChanged(focusedArea);
    } else if (focusedField && focusedField->insert(one)) {
        onFieldChanged(focusedField);
    }
}

void Surface::followAreaCaret() {
    if (focusedArea) focusedArea->followCaret = true;
}

// Continues what pressEditable began, chosen by the dragMode it set: 4 the scroll thumb, 5 a
// field, 6 an area, 7 the HTML body. Each case also checks that its target still exists, and false
// means nothing was dragged.
bool Surface::dragTo(float x, float y) {
    if (dragMode == 5 && focusedField) {
        // Only the caret moves; the anchor stays where the press put it, which makes the drag a
        // selection.
        focusedField->caret = focusedField->caretAt(canvas, x - focusedField->textRect.x);
        invalidate();
        return true;
    }
    if (dragMode == 6 && focusedArea) {
        // Above or below the view the text scrolls, faster the farther the pointer is.
        TextArea* a = focusedArea;
        Rect v = a->viewRect;
        // The step is half the distance outside the view: a pointer 30 below it scrolls by 15 on
        // each call.
        if (y < v.y) a->scrollBy((y - v.y) * 0.5f, v.height);
        if (y > v.y + v.height) a->scrollBy((y - v.y - v.height) * 0.5f, v.height);
        // Hit testing uses the nearest edge of the view, so the selection grows to text that is in
        // sight rather than to where the pointer is.
        float inside = std::clamp(y, v.y, v.y + v.height) - v.y;
        a->setCaret(a->hitTest(canvas, x - v.x, inside), true);
        a->followCaret = false;
        invalidate();
        return true;
    }
    if (dragMode == 7 && reader && reader->view) {
        ReaderState& r = *reader;
        float top = r.viewport.y;
        float bottom = r.viewport.y + r.viewport.height;
        if (y < top) r.scroll = std::max(0.0f, r.scroll - (top - y) * 0.4f);
        if (y > bottom) r.scroll += (y - bottom) * 0.4f;
        r.view->extendSelection(x - r.bodyOrigin[0], y - r.bodyOrigin[1]);
        invalidate();
        return true;
    }
    if (dragMode == 4 && reader) {
        ReaderState& r = *reader;
        float max = std::max(0.0f, r.contentHeight - 0.6f * r.viewport.height);
        // Measured from the press, not from the previous move, so returning the pointer restores
        // the starting scroll. With content 3000 high in a viewport of 600, moving the thumb by 10
        // scrolls by 50. The division is skipped for a viewport too small to divide by.
        float moved = (y - dragStartY) * r.contentHeight;
        if (r.viewport.height > 1) moved /= r.viewport.height;
        r.scroll = std::clamp(moved + dragStartScroll, 0.0f, max);
        invalidate();
        return true;
    }
    return false;
}

// Runs for pointer moves over the HTML body and asks for a repaint only when the view, the link
// under the pointer or the hovered index changed.
bool Surface::hoverHtmlBody(int index, float x, float y) {
    if (!reader || !reader->view) return false;
    ReaderState& r = *reader;
    if (r.view->mouseMove(x - r.bodyOrigin[0], y - r.bodyOrigin[1])) invalidate();
    std::string link = r.view->linkAt(x - r.bodyOrigin[0], y - r.bodyOrigin[1]);
    if (link != r.hoverLink) {
        r.hoverLink = std::move(link);
        invalidate();
    }
    // Read after mouseMove, which has just been told the new position.
    setWindowCursor(hwnd, r.view->cursor == "pointer" ? CursorKind::hand : CursorKind::arrow);
    if (index != hovered) {
        hovered = index;
        invalidate();
    }
    return true;
}

// Gives the press to the field, area, thumb or HTML body under it and sets the dragMode that
// dragTo reads. False means the hot spot is none of these, or its target is gone.
bool Surface::pressEditable(const HotRect& hot, float x, float y, bool doubleClick) {
    if (hot.kind == kHotField && hot.field) {
        EditField* f = hot.field;
        if (focusedField != f) focusField(f);
        f->caret = f->caretAt(canvas, x - f->textRect.x);
        // A plain press drops the old selection by moving the anchor to the caret; with Shift the
        // anchor stays and the selection reaches to the press.
        if (doubleClick)
            f->selectAll();
        else if (!shiftHeld)
            f->anchor = f->caret;
        dragMode = 5;
        invalidate();
        return true;
    }
    if (hot.kind == kHotArea && hot.area) {
        TextArea* a = hot.area;
        if (focusedArea != a) focusArea(a);
        std::size_t pos = a->hitTest(canvas, x - a->viewRect.x, y - a->viewRect.y);
        if (doubleClick) {
            a->selectWordAt(pos);
            // Ends dragging, so a small pointer movement after the double click does not alter the
            // selected word.
            dragMode = 0;
        } else {
            a->setCaret(pos, shiftHeld);
            dragMode = 6;
        }
        a->followCaret = false;
        a->preferredX = -1;
        caretOn = true;
        invalidate();
        return true;
    }
    if (hot.kind == kHotScrollThumb && reader) {
        dragStartY = y;
        dragStartScroll = reader->scroll;
        dragMode = 4;
        return true;
    }
    if (hot.kind == kHotHtmlBody && reader && reader->view) {
        ReaderState& r = *reader;
        float px = x - r.bodyOrigin[0];
        float py = y - r.bodyOrigin[1];
        if (doubleClick) {
            r.view->selectWordAt(px, py);
            invalidate();
            return true;
        }
        // Extending a selection leaves bodyPressed unset, so its release is not passed on as a
        // click. A fresh press sets it, and releaseReader decides later whether it was a click.
        if (shiftHeld && r.view->selecting) {
            r.view->extendSelection(px, py);
        } else {
            r.view->beginSelection(px, py);
            r.view->mouseDown(px, py);
            r.bodyPressed = true;
        }
        dragMode = 7;
        invalidate();
        return true;
    }
    return false;
}

// Finishes a press that began in the HTML body. bodyPressed is cleared before the view is told, so
// one press is finished once, and it counts as finished even if the view has gone meanwhile.
bool Surface::releaseReader(float x, float y, bool& wasPressed) {
    wasPressed = false;
    if (!reader || !reader->bodyPressed) return false;
    ReaderState& r = *reader;
    r.bodyPressed = false;
    wasPressed = true;
    // A press that selected text is not a click: a link under the release point does not open.
    if (r.view && !r.view->selecting) r.view->mouseUp(x - r.bodyOrigin[0], y - r.bodyOrigin[1]);
    invalidate();
    return true;
}
bool Surface::wheelEditable(float x, float y, float step) {
    // Searched from the back, so where areas overlap the one added last gets the wheel.
    for (auto it = hots.rbegin(); it != hots.rend(); ++it)
        if (it->kind == kHotArea && it->area && it->rect.contains(x, y)) {
            it->area->scrollBy(step, it->area->viewRect.height);
            invalidate();
            return true;
        }
    if (reader && reader->area.contains(x, y)) {
        ReaderState& r = *reader;
        // Scrolling may go on until half the viewport is empty: content 2000 high in a viewport of
        // 600 stops at 1700. The inner max keeps the upper bound from going below 0 for short
        // content, which std::clamp requires.
        r.scroll =
            std::clamp(r.scroll + step, 0.0f, std::max(0.0f, r.contentHeight - 0.5f * r.viewport.height));
        invalidate();
        return true;
    }
    return false;
}

}  // namespace kivo
