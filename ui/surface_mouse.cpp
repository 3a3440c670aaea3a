// Hot rects, hover, the left button and the wheel of the Surface base.

#include "ui/reader/reader_state.h"
#include "ui/surface.h"

namespace kivo {

HotRect& Surface::addHot(Rect r, int kind) {
    HotRect& h = hots.emplace_back();
    h.rect = r;
    h.kind = kind;
    return h;
}

HotRect* Surface::hotAt(float x, float y) {
    // Later registrations lie on top: the menu and the toast, drawn last, win.
    for (auto it = hots.rbegin(); it != hots.rend(); ++it)
        if (it->rect.contains(x, y)) return &*it;
    return nullptr;
}

bool Surface::isHot(Rect r) const {
    if (hovered < 0 || hovered >= static_cast<int>(hots.size())) return false;
    const Rect& h = hots[hovered].rect;
    return h.x == r.x && h.y == r.y && h.width == r.width;
}

bool Surface::trackMouse(float x, float y) {
    mouseX = x;
    mouseY = y;
    if (dragMode > 3 && dragTo(x, y)) return true;
    HotRect* h = hotAt(x, y);
    int index = h ? static_cast<int>(h - hots.data()) : -1;
    if (h && h->kind == kHotHtmlBody && hoverHtmlBody(index, x, y)) return false;
    // Off the body no link is under the pointer any more.
    if (reader && !reader->hoverLink.empty()) {
        reader->hoverLink.clear();
        invalidate();
    }
    setWindowCursor(hwnd, cursorFor(h));
    if (index != hovered) {
        hovered = index;
        invalidate();
    } else if (menuOpen) {
        invalidate();  // the menu's hover band follows the mouse
    }
    return false;
}

HotRect Surface::pressedNothing() {
    HotRect none;
    none.kind = -1;
    return none;
}

bool Surface::slidUnderPointer(const HotRect* hit, bool doubleClick) {
    const HotRect first = lastPressed;
    lastPressed = hit ? *hit : pressedNothing();
    // A control that acts at once and takes its row away (signing out a device, completing a task) moves
    // the next row under the pointer: the double click's second press must not act on that one too.
    return doubleClick && hit && first.kind == hit->kind &&
           (first.id != hit->id || first.key != hit->key || first.uid != hit->uid);
}

bool Surface::pressAt(float x, float y, bool doubleClick) {
    if (menuOpen) {
        lastPressed = pressedNothing();
        // Any press closes the menu; on an ordinary row its action runs after closing, so the action may
        // open another menu.
        menuOpen = false;
        invalidate();
        HotRect* h = hotAt(x, y);
        if (h && h->kind == kHotMenuRow && h->index >= 0 && h->index < static_cast<int>(menuItems.size())) {
            std::function<void()> action = menuItems[h->index].action;
            if (action) action();
        }
        return true;
    }
    HotRect* h = hotAt(x, y);
    if (slidUnderPointer(h, doubleClick)) return true;
    if (!h) return false;
    switch (h->kind) {
        case kHotField:
        case kHotArea:
        case kHotScrollThumb:
        case kHotHtmlBody: {
            HotRect copy = *h;
            return pressEditable(copy, x, y, doubleClick);
        }
        default:
            return false;
    }
}

bool Surface::releaseAt(float x, float y) {
    bool bodyWasPressed = false;
    releaseReader(x, y, bodyWasPressed);
    if (dragMode > 3) {
        // GTK's implicit grab ends with the button: there is no capture to release.
        dragMode = 0;
        invalidate();
        return true;
    }
    return bodyWasPressed;
}

bool Surface::wheelScroll(float x, float y, float delta) {
    float step = -delta / 120 * 105;  // 105 DIPs a notch, positive scrolls down
    return wheelEditable(x, y, step);
}

}  // namespace kivo
