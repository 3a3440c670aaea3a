// The base handling of text fields, text areas and the reader's HTML view: keys, typed characters, presses,
// drags, the release and the wheel over them. Fields answer here; the reader's parts take nothing until a
// window has a reader.

#include "ui/surface.h"

namespace kivo {

bool Surface::keyInArea(int, bool, bool) {
    return false;
}
bool Surface::copySelection() {
    return false;
}
bool Surface::selectAllHtml() {
    return false;
}

void Surface::typeInFocused(char16_t ch) {
    if (ch < 0x20 || ch == 0x7F) return;
    std::u16string one(1, ch);
    if (focusedField && focusedField->insert(one)) onFieldChanged(focusedField);
}

void Surface::followAreaCaret() {}

bool Surface::dragTo(float x, float) {
    if (dragMode == 5 && focusedField) {
        focusedField->caret = focusedField->caretAt(canvas, x - focusedField->textRect.x);
        invalidate();
        return true;
    }
    return false;
}

bool Surface::hoverHtmlBody(int, float, float) {
    return false;
}

bool Surface::pressEditable(const HotRect& hot, float x, float, bool doubleClick) {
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
    return false;
}

bool Surface::releaseReader(float, float, bool& wasPressed) {
    wasPressed = false;
    return false;
}
bool Surface::wheelEditable(float, float, float) {
    return false;
}
void Surface::readerMenu(float, float) {}

}  // namespace kivo
