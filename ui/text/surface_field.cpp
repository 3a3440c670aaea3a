// Text fields in a Surface: drawing one with its box, and the keys of the focused one.

#include "ui/clipboard_text.h"
#include "ui/surface.h"

namespace kivo {

HotRect& Surface::editField(EditField& field, Rect box, float radius, Color fill, Color border,
                            Color focusBorder, Color text, Color hint, const FontSpec& font,
                            float leftPadding, float rightPadding) {
    bool focused = focusedField == &field;
    if (fill.a > 0) canvas.fillRound(box, radius, fill);
    if (focused)
        canvas.strokeRound(box, radius, focusBorder, 1.5f);
    else if (border.a > 0)
        canvas.strokeRound(box, radius, border, 1);
    Color selection = focusBorder;
    selection.a = 0.28f;
    Rect inner{box.x + leftPadding, box.y, box.width - leftPadding - rightPadding, box.height};
    field.draw(canvas, inner, font, text, hint, selection, focused, caretOn);
    HotRect& h = addHot(box, kHotField);
    h.field = &field;
    return h;
}

bool Surface::keyInField(int key, bool ctrl, bool shift) {
    EditField* f = focusedField;
    caretOn = true;
    switch (key) {
        case kKeyBackspace:
            if (f->backspace(ctrl)) onFieldChanged(f);
            break;
        case kKeyDelete:
            if (f->deleteForward(ctrl)) onFieldChanged(f);
            break;
        case kKeyTab:
        case kKeyEnter:
        case kKeyEscape:
        case kKeyUp:
        case kKeyDown:
            // The window may move the focus or drop the field: `f` is not used after this.
            onFieldKey(f, key);
            break;
        case kKeyHome:
            f->caret = 0;
            if (!shift) f->anchor = 0;
            break;
        case kKeyEnd:
            f->caret = f->text.size();
            if (!shift) f->anchor = f->caret;
            break;
        case kKeyLeft:
        case kKeyRight:
            f->moveCaret(key == kKeyLeft ? -1 : 1, ctrl, shift);
            break;
        default:
            // Without Ctrl every other key is taken, so the window's single-letter shortcuts stay quiet
            // while a field has the focus; the letter itself arrives as a character.
            if (!ctrl) return true;
            if (key == 'A') {
                f->selectAll();
            } else if (key == 'C') {
                if (!f->password) copyText(hwnd, f->selectedText());
            } else if (key == 'V') {
                if (f->insert(pasteText(hwnd))) onFieldChanged(f);
            } else if (key == 'X') {
                if (!f->password) copyText(hwnd, f->selectedText());
                if (f->deleteSelection()) onFieldChanged(f);
            } else {
                return false;
            }
            break;
    }
    invalidate();
    return true;
}

}  // namespace kivo
