// The base handling of text fields, text areas and the reader's HTML view: keys, typed characters, presses,
// drags, the release and the wheel over them. Fields and areas answer here; the reader's parts take nothing
// until a window has a reader.

#include <algorithm>

#include "ui/surface.h"

namespace kivo {

bool Surface::copySelection() {
    return false;
}
bool Surface::selectAllHtml() {
    return false;
}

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

bool Surface::dragTo(float x, float y) {
    if (dragMode == 5 && focusedField) {
        focusedField->caret = focusedField->caretAt(canvas, x - focusedField->textRect.x);
        invalidate();
        return true;
    }
    if (dragMode == 6 && focusedArea) {
        // Above or below the view the text scrolls, faster the farther the pointer is.
        TextArea* a = focusedArea;
        Rect v = a->viewRect;
        if (y < v.y) a->scrollBy((y - v.y) * 0.5f, v.height);
        if (y > v.y + v.height) a->scrollBy((y - v.y - v.height) * 0.5f, v.height);
        float inside = std::clamp(y, v.y, v.y + v.height) - v.y;
        a->setCaret(a->hitTest(canvas, x - v.x, inside), true);
        a->followCaret = false;
        invalidate();
        return true;
    }
    return false;
}

bool Surface::hoverHtmlBody(int, float, float) {
    return false;
}

bool Surface::pressEditable(const HotRect& hot, float x, float y, bool doubleClick) {
    if (hot.kind == kHotField && hot.field) {
        EditField* f = hot.field;
        if (focusedField != f) focusField(f);
        f->caret = f->caretAt(canvas, x - f->textRect.x);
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
    return false;
}

bool Surface::releaseReader(float, float, bool& wasPressed) {
    wasPressed = false;
    return false;
}
bool Surface::wheelEditable(float x, float y, float step) {
    for (auto it = hots.rbegin(); it != hots.rend(); ++it)
        if (it->kind == kHotArea && it->area && it->rect.contains(x, y)) {
            it->area->scrollBy(step, it->area->viewRect.height);
            invalidate();
            return true;
        }
    return false;
}
void Surface::readerMenu(float, float) {}

}  // namespace kivo
