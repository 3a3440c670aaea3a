#pragma once
// Native top-level windows. Each window is one GTK window holding one drawing area; what happens to it is
// handed to its WindowSink as a WindowMessage with our own codes, on the UI thread. Positions and sizes are
// device pixels; the sink converts to DIPs with the window's DPI. Handles are never reused, so a stale one
// simply names no window.
//
// A window can also be headless (no GTK at all): it exists in the registry with a fixed client size and
// DPI, takes the same calls, and its timers run on a manual clock. Tests drive windows that way.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/keys.h"

namespace kivo {

using WindowHandle = std::uint64_t;  // 0 names no window

enum class MsgCode {
    create,           // the window exists; nothing is shown yet
    size,             // x, y = the new client width and height in pixels
    paint,            // drawContext = the frame's drawing context, in pixels
    close,            // the user asked to close the window
    destroy,          // the window is being destroyed
    ncDestroy,        // last message: the handle is gone after it
    keyDown,          // key, ctrl, shift
    sysKeyDown,       // key with Alt held
    character,        // ch = one UTF-16 code unit
    timer,            // timerId
    mouseMove,        // x, y
    leftDown,         // x, y
    leftDoubleClick,  // x, y: the second press of a double click
    leftUp,           // x, y
    rightUp,          // x, y
    wheel,            // x, y and delta (120 a notch, positive away from the user)
    mouseLeave,
    dropFiles,      // files
    dpiChanged,     // dpi
    getMinMaxInfo,  // the sink fills minWidth, minHeight (pixels)
    closure,        // closure: run it once (it is freed afterwards by the caller)
    activate,       // the window became the active one (it took the keyboard focus)
};

struct WindowMessage {
    MsgCode code = MsgCode::create;
    WindowHandle window = 0;  // set on delivery
    int x = 0;
    int y = 0;
    int key = 0;
    bool ctrl = false;
    bool shift = false;
    char16_t ch = 0;
    int delta = 0;
    int timerId = 0;
    int dpi = 96;
    void* drawContext = nullptr;
    std::vector<std::string> files;
    std::function<void()>* closure = nullptr;
    int minWidth = 0;
    int minHeight = 0;
};

class WindowSink {
public:
    virtual ~WindowSink() = default;
    virtual std::intptr_t handleMessage(WindowMessage& m) = 0;
};

// The rectangle of a window in pixels, screen coordinates.
struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

enum class ShowState { normal = 1, minimised = 2, maximised = 3 };

enum class CursorKind { arrow, text, hand, resizeWE, resizeNS };

// Creates a window bound to the sink and delivers `create` to it before returning. Null on failure
// (no display). The window is shown only when asked.
WindowHandle createNativeWindow(WindowSink* sink, const std::string& title, int x, int y, int width,
                                int height, bool show);
// A window without a display, for tests.
WindowHandle createHeadlessWindow(WindowSink* sink, int clientWidth, int clientHeight, int dpi);

// Delivers `destroy` and `ncDestroy` to the sink (when still bound) and removes the window.
void destroyNativeWindow(WindowHandle w);
// Unbinds the sink: no further message of this window reaches it.
void detachWindowSink(WindowHandle w);
bool windowExists(WindowHandle w);

// Delivers a message to the window's sink as if the system had sent it; returns the sink's result
// (0 when the window has no sink). Used by tests to inject events.
std::intptr_t deliverMessage(WindowHandle w, WindowMessage& m);

void showWindow(WindowHandle w);
void hideWindow(WindowHandle w);
bool isWindowVisible(WindowHandle w);
void bringWindowToFront(WindowHandle w);  // de-minimise, show, raise, focus
void focusWindow(WindowHandle w);
bool hasFocus(WindowHandle w);
void setWindowTitle(WindowHandle w, const std::string& title);
// The title last set (headless windows keep theirs too).
std::string windowTitle(WindowHandle w);
// The window's icon as the desktop shows it (task bars, switchers): a square picture of premultiplied
// 0xAARRGGBB pixels, row by row; none (the desktop's default) when `pixels` is null.
void setWindowIcon(WindowHandle w, const std::uint32_t* pixels, int size);
void invalidateWindow(WindowHandle w);
// Only that part of the client area (device pixels) is drawn again; the next paint is clipped to it.
void invalidateWindowRect(WindowHandle w, const PixelRect& r);
// What a headless window was asked to draw again since the last call, in device pixels (the whole client
// area after invalidateWindow), and forgets it. Tests paint headless windows themselves: this is what a
// real window's next paint would be clipped to. Empty for a real window.
std::vector<PixelRect> takeHeadlessDamage(WindowHandle w);
void setWindowCursor(WindowHandle w, CursorKind cursor);
void setDarkChrome(WindowHandle w, bool dark);
void acceptDroppedFiles(WindowHandle w);

// The client size in pixels and the window's DPI (96 times the display scale, or $KIVO_DPI).
void clientSize(WindowHandle w, int& width, int& height);
int windowDpi(WindowHandle w);
// Device pixels per logical (GTK) pixel: GDK's scale factor; for a headless window its DPI / 96.
int windowScale(WindowHandle w);

// Timers: setting an existing id replaces it. A timer fires repeatedly until killed.
void setWindowTimer(WindowHandle w, int id, unsigned ms);
void killWindowTimer(WindowHandle w, int id);
// Headless windows' timers run on one manual clock: this advances it, firing what falls due in order.
void advanceHeadlessClock(unsigned ms);
// The interval of a pending timer, or -1 when the timer is not set (any window).
long pendingTimer(WindowHandle w, int id);

// Placement: the show state and the normal (restored) rectangle, and the work area of the monitor
// nearest to a rectangle.
// Applying shows the window in that state, unless `show` is false: a hidden window then only takes the
// rectangle and the maximised state over for when it is shown.
bool getWindowPlacement(WindowHandle w, ShowState& state, PixelRect& normal);
void applyWindowPlacement(WindowHandle w, ShowState state, const PixelRect& normal, bool show = true);
PixelRect workAreaNearest(const PixelRect& r);
PixelRect primaryWorkArea();

// The GTK window behind a handle, for the platform layer's own dialogs; null for a headless or gone window.
void* nativeToplevel(WindowHandle w);

}  // namespace kivo
