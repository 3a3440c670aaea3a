// Text areas in a Surface: drawing one, and the keys of the focused one.

#include <algorithm>

#include "ui/clipboard_text.h"
#include "ui/surface.h"

namespace kivo {

HotRect& Surface::textArea(TextArea& area, Rect view, Color text, Color hint, Color accent,
                           const FontSpec& font) {
    Color selection = accent;
    selection.a = 0.28f;
    area.draw(canvas, view, font, text, hint, selection, focusedArea == &area, caretOn);
    if (area.viewStale) {
        // It scrolled where the damage sent to the window did not foresee: the next frame draws it whole.
        area.viewStale = false;
        invalidateRect(view);
    }
    HotRect& h = addHot(view, kHotArea);
    h.area = &area;
    return h;
}

void Surface::redrawArea(TextArea* area) {
    // Only what changed in the area is drawn again; a window that shows more that depends on the text
    // invalidates that itself.
    if (area && area == focusedArea)
        invalidateRect(area->damage(canvas, true, caretOn));
    else
        invalidate();
}

bool Surface::keyInArea(int key, bool ctrl, bool shift) {
    TextArea* a = focusedArea;
    if (onAreaKey(a, key, ctrl, shift)) return true;
    if (focusedArea != a) return true;  // the window moved the focus while looking at the key
    caretOn = true;
    bool changed = false;
    int page =
        static_cast<int>(std::max(a->viewRect.height / std::max(1.35f * a->font.size, 8.0f) - 1, 1.0f));
    switch (key) {
        case kKeyBackspace:
            changed = a->backspace(ctrl);
            break;
        case kKeyDelete:
            changed = a->deleteForward(ctrl);
            break;
        case kKeyTab:
            changed = a->insert(u"\t", false);
            break;
        case kKeyEnter:
            changed = a->insert(u"\n", false);
            break;
        case kKeyPageUp:
        case kKeyPageDown:
            a->moveLines(canvas, key == kKeyPageUp ? -page : page, shift);
            break;
        case kKeyUp:
        case kKeyDown:
            a->moveLines(canvas, key == kKeyUp ? -1 : 1, shift);
            break;
        case kKeyHome:
        case kKeyEnd:
            if (ctrl)
                a->setCaret(key == kKeyHome ? 0 : a->text.size(), shift);
            else if (key == kKeyHome)
                a->lineHome(canvas, shift);
            else
                a->lineEnd(canvas, shift);
            break;
        case kKeyLeft:
        case kKeyRight:
            a->moveCaret(key == kKeyLeft ? -1 : 1, ctrl, shift);
            break;
        case kKeyInsert:
            if (shift)
                changed = a->insertUtf8(pasteUtf8(hwnd), false);
            else if (ctrl)
                copyText(hwnd, a->selectedText());
            break;
        default:
            // Without Ctrl every other key is taken without action (letters arrive as characters).
            if (!ctrl) return true;
            if (key == 'A') {
                a->selectAll();
            } else if (key == 'C') {
                copyText(hwnd, a->selectedText());
            } else if (key == 'V') {
                changed = a->insertUtf8(pasteUtf8(hwnd), false);
            } else if (key == 'X') {
                copyText(hwnd, a->selectedText());
                changed = a->eraseSelection();
            } else if (key == 'Y') {
                changed = a->redo();
            } else if (key == 'Z') {
                changed = shift ? a->redo() : a->undo();
            } else {
                return false;
            }
            break;
    }
    if (changed) onAreaChanged(a);
    redrawArea(a);
    return true;
}

}  // namespace kivo
