/*
 * Turns native window messages into the virtual operations of a window. handleMessage is the way
 * in: it hands each message to dispatch, which records the modifiers, converts pixels to DIPs and
 * calls the matching operation. Keys and characters pass through keyDown and character first,
 * where the focused area or field is asked before the window. hwnd is set by the create message
 * and cleared by ncDestroy. Changes of state only invalidate; drawing waits for the paint message.
 */
#include "ui/surface.h"

#include <cmath>
#include <exception>

#include "core/activity_log.h"
#include "platform/ui_thread.h"
#include "ui/wide_text.h"

namespace kivo {

Surface::Surface(SurfaceOwner& o) : owner(&o) {}

Surface::~Surface() {
    // No message of the dying window may reach the half-destroyed object: unbind first, then destroy.
    if (hwnd && windowExists(hwnd)) {
        WindowHandle w = hwnd;
        detachWindowSink(w);
        destroyNativeWindow(w);
    }
    hwnd = 0;
}

// hwnd is not set here but by the create message in dispatch, so that onCreate can already use it.
WindowHandle Surface::createWindow(const std::string& title, int x, int y, int width, int height, bool show) {
    WindowHandle w = createNativeWindow(this, title, x, y, width, height, show);
    return w;
}

void Surface::invalidate() {
    if (hwnd) invalidateWindow(hwnd);
}

void Surface::requestClose() {
    WindowHandle w = hwnd;
    // The closure holds the handle and not `this`, so it keeps no pointer to a Surface that may be
    // gone when it runs. onClose can still refuse the close.
    postToUi(w, [w] {
        WindowMessage m;
        m.code = MsgCode::close;
        deliverMessage(w, m);
    });
}

void Surface::invalidateRect(Rect r) {
    if (!hwnd || r.width <= 0 || r.height <= 0) return;
    // The canvas turns DIPs into the pixels the window call works in.
    invalidateWindowRect(hwnd, canvas.coveringPixels(r));
}

// At most one of focusedField and focusedArea is set, so each focus call clears the other. Null
// drops the focus and stops the blinking. Only the pointer is kept: the field must outlive its
// focus, because the caret timer reads its textRect.
void Surface::focusField(EditField* field) {
    focusedField = field;
    focusedArea = nullptr;
    // The caret shows at once, whichever half of the blink the last focus ended in.
    caretOn = true;
    if (field) {
        if (!hasFocus(hwnd)) focusWindow(hwnd);
        setWindowTimer(hwnd, kCaretTimer, kCaretBlinkMs);
    } else {
        killWindowTimer(hwnd, kCaretTimer);
    }
    invalidate();
}

void Surface::focusArea(TextArea* area) {
    focusedArea = area;
    focusedField = nullptr;
    caretOn = true;
    if (area) {
        // followAreaCaret takes no argument, so focusedArea has to be set before this call.
        followAreaCaret();
        if (!hasFocus(hwnd)) focusWindow(hwnd);
        setWindowTimer(hwnd, kCaretTimer, kCaretBlinkMs);
    } else {
        killWindowTimer(hwnd, kCaretTimer);
    }
    invalidate();
}

// pressAt goes first and takes presses on an open menu, on editable regions and on a row that slid
// under the pointer. What it leaves, such as a button, is looked up again and goes to click.
void Surface::onMouseDown(float x, float y, bool doubleClick) {
    if (pressAt(x, y, doubleClick)) return;
    if (HotRect* h = hotAt(x, y)) {
        // A copy: click may repaint, which rebuilds `hots`.
        HotRect copy = *h;
        click(copy);
        invalidate();
    }
}

// Kinds not listed here, including those a window defines for itself, get the hand; no region at
// all gives the arrow.
CursorKind Surface::cursorFor(const HotRect* hot) {
    if (!hot) return CursorKind::arrow;
    switch (hot->kind) {
        case kHotPlain:
        case kHotPlainAlt:
        case kHotScrollThumb:
            return CursorKind::arrow;
        case kHotField:
        case kHotArea:
            return CursorKind::text;
        default:
            return CursorKind::hand;
    }
}

void Surface::onRightClick(float x, float y) {
    readerMenu(x, y);
}

std::intptr_t Surface::handleMessage(WindowMessage& m) {
    // Nothing thrown while handling a message may leave it: the error becomes a warning toast.
    try {
        dispatch(m);
    } catch (const std::exception& e) {
        // A window that is going away starts no toast.
        if (hwnd && m.code != MsgCode::destroy && m.code != MsgCode::ncDestroy) toast(toWide(e.what()), true);
    } catch (...) {
        if (hwnd && m.code != MsgCode::destroy && m.code != MsgCode::ncDestroy)
            toast(u"Something went wrong.", true);
    }
    return 0;
}

void Surface::dispatch(WindowMessage& m) {
    switch (m.code) {
        case MsgCode::create:
            // The handle and the canvas are ready before onCreate, so a window's own setup can
            // measure text, set timers or invalidate.
            hwnd = m.window;
            canvas.attach(hwnd);
            onCreate();
            applyTheme();
            break;
        case MsgCode::size:
            invalidate();
            break;
        case MsgCode::paint:
            // Nothing is drawn before the built-in fonts are loaded.
            if (!Canvas::fontsReady()) break;
            // The draw context belongs to this one paint message, so the canvas gets it before
            // paint and gives it up afterwards.
            canvas.setFrame(m.drawContext);
            try {
                paint();
            } catch (const std::exception& e) {
                // A toast here would repaint and fail again: the frame is closed and the failure logged.
                canvas.endDraw();
                logEvent("error", "this PC", std::string("Painting failed: ") + e.what());
            }
            canvas.setFrame(nullptr);
            break;
        case MsgCode::getMinMaxInfo: {
            int w = 0, h = 0;
            minSize(w, h);
            // minSize answers in DIPs and the window wants pixels: the default 560 by 420 becomes
            // 840 by 630 at 144 dpi.
            m.minWidth = static_cast<int>(w * canvas.dpi / 96);
            m.minHeight = static_cast<int>(h * canvas.dpi / 96);
            break;
        }
        case MsgCode::close:
            // hwnd is tested after onClose, which may have destroyed the window itself and so
            // cleared it.
            if (onClose() && hwnd) destroyNativeWindow(hwnd);
            break;
        case MsgCode::destroy:
            onDestroy();
            break;
        case MsgCode::ncDestroy:
            // From here on invalidate and invalidateRect do nothing, and the destructor has no
            // window left to destroy.
            hwnd = 0;
            break;
        case MsgCode::keyDown:
            ctrlHeld = m.ctrl;
            shiftHeld = m.shift;
            altHeld = false;
            keyDown(m.key, m.ctrl, m.shift);
            break;
        // Alt combinations skip keyDown, so neither F1, the open menu nor the focused field or
        // area sees them. onKey has no parameter for Alt; a window reads altHeld instead.
        case MsgCode::sysKeyDown:
            ctrlHeld = m.ctrl;
            shiftHeld = m.shift;
            altHeld = true;
            swallowChar = false;
            owner->noteActivity();
            onKey(m.key, m.ctrl, m.shift);
            break;
        case MsgCode::character:
            character(m.ch);
            break;
        case MsgCode::timer:
            if (m.timerId == kToastTimer) {
                // The timer would fire again, so the toast ends it at its first tick; the caret's
                // timer is left running to blink.
                killWindowTimer(hwnd, kToastTimer);
                toastText.clear();
                invalidate();
            } else if (m.timerId == kCaretTimer) {
                // A blink changes nothing but the caret, drawn inside its box.
                caretOn = !caretOn;
                if (focusedField)
                    invalidateRect(focusedField->textRect);
                else if (focusedArea)
                    redrawArea(focusedArea);
            } else {
                onTimer(m.timerId);
            }
            break;
        case MsgCode::mouseMove:
            ctrlHeld = m.ctrl;
            shiftHeld = m.shift;
            onMouseMove(toDip(m.x), toDip(m.y));
            break;
        case MsgCode::leftDown:
        case MsgCode::leftDoubleClick:
            ctrlHeld = m.ctrl;
            shiftHeld = m.shift;
            owner->noteActivity();
            onMouseDown(toDip(m.x), toDip(m.y), m.code == MsgCode::leftDoubleClick);
            break;
        case MsgCode::leftUp:
            ctrlHeld = m.ctrl;
            shiftHeld = m.shift;
            onMouseUp(toDip(m.x), toDip(m.y));
            break;
        case MsgCode::rightUp:
            ctrlHeld = m.ctrl;
            shiftHeld = m.shift;
            if (menuOpen) {
                // With a menu open, a right click only closes it and opens no other.
                menuOpen = false;
                invalidate();
            } else {
                onRightClick(toDip(m.x), toDip(m.y));
            }
            break;
        case MsgCode::wheel:
            ctrlHeld = m.ctrl;
            shiftHeld = m.shift;
            onWheel(toDip(m.x), toDip(m.y), static_cast<float>(m.delta));
            break;
        case MsgCode::mouseLeave:
            // With hovered at -1 isHot is false for every region, and the position (-1, -1) lies
            // outside every menu row, so the repaint shows no hover.
            hovered = -1;
            mouseX = -1;
            mouseY = -1;
            invalidate();
            break;
        case MsgCode::dropFiles:
            onDropFiles(m.files);
            break;
        case MsgCode::dpiChanged:
            canvas.setDpi(static_cast<float>(m.dpi));
            invalidate();
            break;
        case MsgCode::closure:
            // Run exactly once; the hand-off frees it afterwards.
            if (m.closure && *m.closure) (*m.closure)();
            break;
        case MsgCode::activate:
            // Back in front: a caret that stopped while the window was away blinks again.
            if ((focusedField || focusedArea) && pendingTimer(hwnd, kCaretTimer) < 0) {
                caretOn = true;
                setWindowTimer(hwnd, kCaretTimer, kCaretBlinkMs);
            }
            break;
    }
}

// The first taker ends the chain: F1, Escape for an open menu, the focused area or field, copying,
// selecting all, and last the window's onKey. A helper that returns false passes the key on, so
// Ctrl+C with nothing to copy still reaches onKey.
void Surface::keyDown(int key, bool ctrl, bool shift) {
    // Cleared at each key, so that a flag left by an earlier key can't eat this key's character.
    swallowChar = false;
    owner->noteActivity();
    if (key == kKeyF1) {
        owner->showShortcuts();
        return;
    }
    if (key == kKeyEscape && menuOpen) {
        menuOpen = false;
        invalidate();
        return;
    }
    if (focusedArea && keyInArea(key, ctrl, shift)) return;
    if (focusedField && keyInField(key, ctrl, shift)) return;
    if (ctrl && (key == 'C' || key == kKeyInsert) && copySelection()) return;
    // Ctrl+Shift+A is the window's own.
    if (ctrl && !shift && key == 'A' && !focusedField && !focusedArea && selectAllHtml()) return;
    onKey(key, ctrl, shift);
}

void Surface::character(char16_t ch) {
    // The flag drops one character only; the next is handled as usual.
    if (swallowChar) {
        swallowChar = false;
        return;
    }
    if (focusedArea || focusedField) {
        // Control characters insert nothing, but the caret still shows.
        typeInFocused(ch);
        caretOn = true;
        if (focusedArea)
            redrawArea(focusedArea);
        else
            invalidate();
        return;
    }
    onChar(ch);
}

}  // namespace kivo
