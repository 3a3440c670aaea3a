/*
 * Wraps GTK top-level windows, and headless ones that need no display, behind integer handles and
 * turns their events into WindowMessages for a sink. GTK signals carry the handle, not a pointer;
 * the handler looks it up with find, fills a message in device pixels and passes it to deliver,
 * which calls the sink. A sink may destroy its window during that call, so the handle is looked up
 * again before the window is touched. The window map belongs to the UI thread; other threads may
 * ask only windowExists. Headless timers run on a manual clock moved by advanceHeadlessClock.
 */
#include "platform/window.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "core/activity_log.h"
#include "platform/double_click.h"

namespace kivo {

namespace {

// A pending timer: a GTK source on a real window, a place on the manual clock on a headless one.
struct Timer {
    unsigned interval = 0;
    guint source = 0;
    // Headless only: the clock value at which it fires next, and below it the order of setting,
    // which breaks ties.
    std::uint64_t due = 0;
    std::uint64_t order = 0;
};

struct NativeWindow {
    WindowHandle id = 0;
    WindowSink* sink = nullptr;
    GtkWidget* window = nullptr;  // null for a headless window
    GtkWidget* area = nullptr;
    GtkIMContext* im = nullptr;
    int width = 0;  // client size in pixels while not allocated (and always for headless windows)
    int height = 0;
    int dpi = 96;
    int deviceScale = 1;  // device pixels per GTK unit (GDK's scale factor)
    bool visible = false;
    bool focused = false;
    std::string title;
    std::map<int, Timer> timers;  // by id
    DoubleClickClassifier clicks;
    // Wheel movement below one delivered unit, kept with its sign for the next smooth event.
    double wheelRest = 0;
    PixelRect normal;               // the last rectangle seen while neither maximised nor minimised
    std::vector<PixelRect> damage;  // headless: what was invalidated since the test last took it
};

// Headless damage beyond this many rectangles becomes the whole client area.
constexpr std::size_t kDamageRects = 64;

// Clips the rectangle to the client area and drops it when nothing is left. With 64 rectangles
// stored, the next one clears them and stores the full area, {0, 0, 800, 600} for an 800 by 600
// window, so the list starts again at one entry.
void addHeadlessDamage(NativeWindow* nw, PixelRect r) {
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, nw->width);
    r.bottom = std::min(r.bottom, nw->height);
    if (r.right <= r.left || r.bottom <= r.top) return;
    if (nw->damage.size() >= kDamageRects) {
        nw->damage.clear();
        r = {0, 0, nw->width, nw->height};
    }
    nw->damage.push_back(r);
}

// UI thread only.
std::map<WindowHandle, std::unique_ptr<NativeWindow>>& windows() {
    static auto* w = new std::map<WindowHandle, std::unique_ptr<NativeWindow>>;
    return *w;
}

// Any thread: which handles name a live window.
std::mutex& aliveMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::unordered_set<WindowHandle>& alive() {
    static auto* s = new std::unordered_set<WindowHandle>;
    return *s;
}

// Starts at 1 because 0 means no window. The counter only goes up, so an old handle held by a
// timer or a posted closure finds nothing instead of a newer window.
std::atomic<WindowHandle> nextHandle{1};
std::uint64_t headlessNow = 0;
std::uint64_t headlessOrder = 0;

NativeWindow* find(WindowHandle w) {
    auto it = windows().find(w);
    return it == windows().end() ? nullptr : it->second.get();
}

// Packs the handle itself into the signal's user data, so there is nothing to free and no pointer
// that could outlive the window.
gpointer asData(WindowHandle w) {
    return reinterpret_cast<gpointer>(static_cast<std::uintptr_t>(w));
}
WindowHandle fromData(gpointer p) {
    return static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(p));
}

// Returns the DPI set in KIVO_DPI, or 0 for none. Text after the number is ignored and only 48 to
// 960 is accepted: "144" gives 144, "120x" gives 120, "40" and "abc" give 0.
int dpiOverride() {
    const char* v = std::getenv("KIVO_DPI");
    if (!v) return 0;
    int dpi = 0;
    auto r = std::from_chars(v, v + std::strlen(v), dpi);
    return r.ec == std::errc() && dpi >= 48 && dpi <= 960 ? dpi : 0;
}

int deviceScaleOf(GtkWidget* widget) {
    return std::max(1, gtk_widget_get_scale_factor(widget));
}

// The DPI the program draws at: the override, else 96 for every device pixel of a GTK unit.
int dpiFor(GtkWidget* widget) {
    int o = dpiOverride();
    if (o) return o;
    return 96 * deviceScaleOf(widget);
}

// Pixels per GTK logical unit: the window's pixels are always its device pixels, whatever DPI the
// program draws at (an overridden DPI makes the DIPs bigger or smaller, never the window).
double ratio(const NativeWindow* nw) {
    return nw->deviceScale;
}

// Messages reach a sink through here. Exceptions stop at this point because the callers include
// GTK's C callbacks, which must not be unwound; the result is then 0, as for a missing window or
// sink. The message is passed by reference, so the sink can write answers into it. After the call
// a NativeWindow pointer held by the caller may be dangling.
std::intptr_t deliver(WindowHandle w, WindowMessage& m) {
    NativeWindow* nw = find(w);
    if (!nw || !nw->sink) return 0;
    m.window = w;
    try {
        return nw->sink->handleMessage(m);
    } catch (const std::exception& e) {
        logEvent("error", "this PC", std::string("Window message failed: ") + e.what());
    } catch (...) {
        logEvent("error", "this PC", "Window message failed");
    }
    return 0;
}

// Asks the sink for its smallest client size in pixels and sets it on the drawing area in GTK
// units. Rounding up keeps the minimum whole: 801 pixels at scale 2 become 401 units, not 400. An
// answer of zero or less in either direction leaves the size request as it was.
void updateMinSize(WindowHandle w) {
    NativeWindow* nw = find(w);
    if (!nw) return;
    WindowMessage m;
    m.code = MsgCode::getMinMaxInfo;
    deliver(w, m);
    nw = find(w);
    if (!nw || !nw->area || m.minWidth <= 0 || m.minHeight <= 0) return;
    gtk_widget_set_size_request(nw->area, static_cast<int>(std::ceil(m.minWidth / ratio(nw))),
                                static_cast<int>(std::ceil(m.minHeight / ratio(nw))));
}

// Maps a GDK key value to the program's key codes. Letters lose their case, so both c and C give
// 'C', and keypad digits share the codes of the top row.
int keyFromKeyval(guint kv) {
    if (kv >= GDK_KEY_a && kv <= GDK_KEY_z) return static_cast<int>('A' + (kv - GDK_KEY_a));
    if (kv >= GDK_KEY_A && kv <= GDK_KEY_Z) return static_cast<int>('A' + (kv - GDK_KEY_A));
    if (kv >= GDK_KEY_0 && kv <= GDK_KEY_9) return static_cast<int>('0' + (kv - GDK_KEY_0));
    if (kv >= GDK_KEY_KP_0 && kv <= GDK_KEY_KP_9) return static_cast<int>('0' + (kv - GDK_KEY_KP_0));
    if (kv >= GDK_KEY_F1 && kv <= GDK_KEY_F12) return kKeyF1 + static_cast<int>(kv - GDK_KEY_F1);
    switch (kv) {
        case GDK_KEY_BackSpace:
            return kKeyBackspace;
        case GDK_KEY_Tab:
        case GDK_KEY_ISO_Left_Tab:
            return kKeyTab;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
            return kKeyEnter;
        case GDK_KEY_Escape:
            return kKeyEscape;
        case GDK_KEY_space:
            return kKeySpace;
        case GDK_KEY_Page_Up:
        case GDK_KEY_KP_Page_Up:
            return kKeyPageUp;
        case GDK_KEY_Page_Down:
        case GDK_KEY_KP_Page_Down:
            return kKeyPageDown;
        case GDK_KEY_End:
        case GDK_KEY_KP_End:
            return kKeyEnd;
        case GDK_KEY_Home:
        case GDK_KEY_KP_Home:
            return kKeyHome;
        case GDK_KEY_Left:
        case GDK_KEY_KP_Left:
            return kKeyLeft;
        case GDK_KEY_Up:
        case GDK_KEY_KP_Up:
            return kKeyUp;
        case GDK_KEY_Right:
        case GDK_KEY_KP_Right:
            return kKeyRight;
        case GDK_KEY_Down:
        case GDK_KEY_KP_Down:
            return kKeyDown;
        case GDK_KEY_Insert:
        case GDK_KEY_KP_Insert:
            return kKeyInsert;
        case GDK_KEY_Delete:
        case GDK_KEY_KP_Delete:
            return kKeyDelete;
        case GDK_KEY_Shift_L:
        case GDK_KEY_Shift_R:
            return kKeyShift;
        case GDK_KEY_Control_L:
        case GDK_KEY_Control_R:
            return kKeyControl;
        case GDK_KEY_Alt_L:
        case GDK_KEY_Alt_R:
            return kKeyAlt;
        case GDK_KEY_comma:
            return kKeyComma;
        case GDK_KEY_period:
            return kKeyPeriod;
        case GDK_KEY_minus:
        case GDK_KEY_KP_Subtract:
            return kKeyMinus;
        case GDK_KEY_plus:
        case GDK_KEY_equal:
        case GDK_KEY_KP_Add:
            return kKeyPlus;
        case GDK_KEY_slash:
            return kKeySlash;
        default:
            return kKeyOther;
    }
}

// The key of the physical key, unshifted; a layout without Latin letters in its first group (Cyrillic,
// Greek) still reports the Latin letter of another group, so shortcuts work in every layout. Num Lock is
// kept: it decides whether a keypad key is a digit or moves the caret.
int keyFromEvent(GdkEventKey* e) {
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(e->window));
    auto numLock = GdkModifierType(e->state & GDK_MOD2_MASK);
    int found = kKeyOther;
    // Shift is left out of the state, so the key gives its base symbol. Groups are tried in order
    // and the first known key wins: with a Cyrillic first group a letter gives kKeyOther, and a
    // Latin second group then gives, say, 'C'.
    for (int group = 0; group < 4; ++group) {
        guint kv = 0;
        if (!gdk_keymap_translate_keyboard_state(keymap, e->hardware_keycode, numLock, group, &kv, nullptr,
                                                 nullptr, nullptr))
            continue;
        int k = keyFromKeyval(kv);
        if (group == 0) found = k;
        if (k != kKeyOther) return k;
    }
    return found != kKeyOther ? found : keyFromKeyval(e->keyval);
}

void setModifiers(WindowMessage& m, guint state) {
    m.ctrl = (state & GDK_CONTROL_MASK) != 0;
    m.shift = (state & GDK_SHIFT_MASK) != 0;
}

// A pointer event's position, GTK's logical units to pixels, and its modifiers.
void setPointer(WindowMessage& m, const NativeWindow* nw, double x, double y, guint state) {
    // Floor, not truncation, keeps positions left of or above the area negative: at scale 2, 10.75
    // becomes 21 and -0.25 becomes -1 rather than 0.
    m.x = static_cast<int>(std::floor(x * ratio(nw)));
    m.y = static_cast<int>(std::floor(y * ratio(nw)));
    setModifiers(m, state);
}

// Sends text as character messages; a character outside the basic plane becomes two, high
// surrogate first. Malformed UTF-8 gives null units and sends nothing.
void deliverUtf8(WindowHandle w, const char* text) {
    // One message per UTF-16 code unit, as the system's character messages come.
    glong n = 0;
    gunichar2* units = g_utf8_to_utf16(text, -1, nullptr, &n, nullptr);
    if (!units) return;
    for (glong i = 0; i < n; ++i) {
        if (!find(w)) break;
        WindowMessage m;
        m.code = MsgCode::character;
        m.ch = static_cast<char16_t>(units[i]);
        deliver(w, m);
    }
    g_free(units);
}

gboolean onDraw(GtkWidget*, cairo_t* cr, gpointer data) {
    WindowHandle w = fromData(data);
    NativeWindow* nw = find(w);
    if (!nw) return TRUE;
    // GTK's context is in GTK units; the canvas gets one unit per device pixel and scales to its DPI.
    cairo_save(cr);
    double r = ratio(nw);
    cairo_scale(cr, 1 / r, 1 / r);
    WindowMessage m;
    m.code = MsgCode::paint;
    m.drawContext = cr;
    deliver(w, m);
    cairo_restore(cr);
    return TRUE;
}

void onSizeAllocate(GtkWidget*, GdkRectangle* a, gpointer data) {
    WindowHandle w = fromData(data);
    NativeWindow* nw = find(w);
    if (!nw) return;
    int width = static_cast<int>(std::lround(a->width * ratio(nw)));
    int height = static_cast<int>(std::lround(a->height * ratio(nw)));
    // Unchanged sizes send nothing. The size asked for at creation is already stored, so a first
    // allocation that matches it brings no size message; clientSize gives that size from the
    // start.
    if (width == nw->width && height == nw->height) return;
    nw->width = width;
    nw->height = height;
    WindowMessage m;
    m.code = MsgCode::size;
    m.x = width;
    m.y = height;
    deliver(w, m);
}

// Remembers the window's rectangle in pixels for getWindowPlacement. FALSE lets GTK go on with its
// own handling of the event.
gboolean onConfigure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
    NativeWindow* nw = find(fromData(data));
    if (!nw) return FALSE;
    GdkWindow* gw = gtk_widget_get_window(widget);
    if (gw && (gdk_window_get_state(gw) & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_ICONIFIED)))
        return FALSE;
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
    gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
    double r = ratio(nw);
    nw->normal = {int(std::lround(x * r)), int(std::lround(y * r)), int(std::lround((x + width) * r)),
                  int(std::lround((y + height) * r))};
    return FALSE;
}

// Runs when the window's scale factor changes. deviceScale is updated first because ratio reads it
// in what follows. With KIVO_DPI set the DPI stays the same and no dpiChanged is sent, but the
// pixel size still changes: 800 by 600 units going from scale 1 to 2 sends size 1600 by 1200.
void onScaleChanged(GObject*, GParamSpec*, gpointer data) {
    WindowHandle w = fromData(data);
    NativeWindow* nw = find(w);
    if (!nw) return;
    nw->deviceScale = deviceScaleOf(nw->window);
    int dpi = dpiFor(nw->window);
    if (dpi != nw->dpi) {
        nw->dpi = dpi;
        WindowMessage m;
        m.code = MsgCode::dpiChanged;
        m.dpi = dpi;
        deliver(w, m);
        updateMinSize(w);
        nw = find(w);
        if (!nw) return;
    }
    // The same GTK size is now another number of pixels.
    GtkAllocation a;
    gtk_widget_get_allocation(nw->area, &a);
    onSizeAllocate(nw->area, &a, data);
}

gboolean onMotion(GtkWidget*, GdkEventMotion* e, gpointer data) {
    WindowHandle w = fromData(data);
    NativeWindow* nw = find(w);
    if (!nw) return TRUE;
    WindowMessage m;
    m.code = MsgCode::mouseMove;
    setPointer(m, nw, e->x, e->y, e->state);
    deliver(w, m);
    return TRUE;
}

gboolean onButtonPress(GtkWidget* widget, GdkEventButton* e, gpointer data) {
    // GTK's own double and triple press events are not used: the classifier decides, Windows-style.
    if (e->type != GDK_BUTTON_PRESS) return TRUE;
    WindowHandle w = fromData(data);
    NativeWindow* nw = find(w);
    if (!nw) return TRUE;
    if (!gtk_widget_has_focus(widget)) gtk_widget_grab_focus(widget);
    WindowMessage m;
    setPointer(m, nw, e->x, e->y, e->state);
    // Presses of the other buttons reach the classifier too, though a message follows only for
    // button 1; button 3 reports on release.
    bool dbl = nw->clicks.press(static_cast<int>(e->button), e->time, m.x, m.y);
    if (e->button != 1) return TRUE;
    m.code = dbl ? MsgCode::leftDoubleClick : MsgCode::leftDown;
    deliver(w, m);
    return TRUE;
}

gboolean onButtonRelease(GtkWidget*, GdkEventButton* e, gpointer data) {
    WindowHandle w = fromData(data);
    NativeWindow* nw = find(w);
    if (!nw || (e->button != 1 && e->button != 3)) return TRUE;
    WindowMessage m;
    m.code = e->button == 1 ? MsgCode::leftUp : MsgCode::rightUp;
    setPointer(m, nw, e->x, e->y, e->state);
    deliver(w, m);
    return TRUE;
}

gboolean onScroll(GtkWidget*, GdkEventScroll* e, gpointer data) {
    WindowHandle w = fromData(data);
    NativeWindow* nw = find(w);
    if (!nw) return TRUE;
    int delta = 0;
    if (e->direction == GDK_SCROLL_UP) {
        delta = 120;
    } else if (e->direction == GDK_SCROLL_DOWN) {
        delta = -120;
    } else if (e->direction == GDK_SCROLL_SMOOTH) {
        // Fine-grained wheels and touchpads: 120 per unit, the fraction carried to the next event.
        nw->wheelRest += -e->delta_y * 120;
        // The cast cuts towards zero, so the rest keeps its sign. Three events with delta_y 0.004
        // add -0.48 each: the first two give delta 0, the third reaches -1.44, sends -1 and leaves
        // -0.44.
        delta = static_cast<int>(nw->wheelRest);
        nw->wheelRest -= delta;
    }
    if (delta == 0) return TRUE;
    WindowMessage m;
    m.code = MsgCode::wheel;
    m.delta = delta;
    setPointer(m, nw, e->x, e->y, e->state);
    deliver(w, m);
    return TRUE;
}

gboolean onLeave(GtkWidget*, GdkEventCrossing* e, gpointer data) {
    if (e->detail == GDK_NOTIFY_INFERIOR) return FALSE;
    WindowMessage m;
    m.code = MsgCode::mouseLeave;
    deliver(fromData(data), m);
    return FALSE;
}

// The characters a key gives besides typed text: the control codes the system sends for these keys.
char16_t controlCharFor(int key, bool ctrl) {
    if (key == kKeyBackspace) return ctrl ? 127 : 8;
    if (key == kKeyTab) return 9;
    if (key == kKeyEnter) return 13;
    if (key == kKeyEscape) return 27;
    // For Ctrl+C, 'C' - 'A' + 1 is 3.
    if (ctrl && key >= 'A' && key <= 'Z') return static_cast<char16_t>(key - 'A' + 1);
    return 0;
}

// Sends the key first, then the characters it types. Keys with Alt stop after sysKeyDown. Without
// Ctrl the input method sees the key next; when it takes the key, its text comes through onCommit,
// and sending a character here too would type it twice. Ctrl combinations skip the input method
// and give their control code, if they have one. TRUE keeps GTK's own key handling, such as Tab
// moving the focus, from running.
gboolean onKeyPress(GtkWidget*, GdkEventKey* e, gpointer data) {
    WindowHandle w = fromData(data);
    if (!find(w)) return TRUE;
    WindowMessage m;
    bool alt = (e->state & GDK_MOD1_MASK) != 0;
    m.code = alt ? MsgCode::sysKeyDown : MsgCode::keyDown;
    m.key = keyFromEvent(e);
    setModifiers(m, e->state);
    deliver(w, m);
    NativeWindow* nw = find(w);
    if (!nw || alt) return TRUE;
    if (!m.ctrl && nw->im && gtk_im_context_filter_keypress(nw->im, e)) return TRUE;
    if (char16_t c = controlCharFor(m.key, m.ctrl)) {
        WindowMessage cm;
        cm.code = MsgCode::character;
        cm.ch = c;
        deliver(w, cm);
    } else if (!m.ctrl) {
        // Keys the input method passed on but that still type text.
        gunichar u = gdk_keyval_to_unicode(e->keyval);
        if (u >= 32 && u != 127) {
            char buf[8] = {};
            g_unichar_to_utf8(u, buf);
            deliverUtf8(w, buf);
        }
    }
    return TRUE;
}

gboolean onKeyRelease(GtkWidget*, GdkEventKey* e, gpointer data) {
    NativeWindow* nw = find(fromData(data));
    if (nw && nw->im) gtk_im_context_filter_keypress(nw->im, e);
    return TRUE;
}

void onCommit(GtkIMContext*, const char* text, gpointer data) {
    deliverUtf8(fromData(data), text);
}

gboolean onFocusIn(GtkWidget*, GdkEvent*, gpointer data) {
    WindowHandle w = fromData(data);
    NativeWindow* nw = find(w);
    if (!nw) return FALSE;
    bool was = nw->focused;
    nw->focused = true;
    if (nw->im) gtk_im_context_focus_in(nw->im);
    if (!was) {
        WindowMessage m;
        m.code = MsgCode::activate;
        deliver(w, m);
    }
    return FALSE;
}

gboolean onFocusOut(GtkWidget*, GdkEvent*, gpointer data) {
    NativeWindow* nw = find(fromData(data));
    if (nw) {
        nw->focused = false;
        if (nw->im) gtk_im_context_focus_out(nw->im);
    }
    return FALSE;
}

// The GDK window exists only once the area is realised, and the input method needs it to know
// where its input belongs.
void onRealize(GtkWidget* widget, gpointer data) {
    NativeWindow* nw = find(fromData(data));
    if (nw && nw->im) gtk_im_context_set_client_window(nw->im, gtk_widget_get_window(widget));
}

// TRUE stops GTK's default, which would destroy the widget while the map still holds the window.
gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data) {
    WindowMessage m;
    m.code = MsgCode::close;
    deliver(fromData(data), m);
    return TRUE;  // the sink decides whether the window goes
}

void onDragReceived(GtkWidget*, GdkDragContext* ctx, gint, gint, GtkSelectionData* sel, guint, guint time,
                    gpointer data) {
    WindowMessage m;
    m.code = MsgCode::dropFiles;
    if (gchar** uris = gtk_selection_data_get_uris(sel)) {
        for (gchar** u = uris; *u; ++u) {
            if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) {
                m.files.emplace_back(path);
                g_free(path);
            }
        }
        g_strfreev(uris);
    }
    gtk_drag_finish(ctx, TRUE, FALSE, time);
    if (!m.files.empty()) deliver(fromData(data), m);
}

// User data of a GTK timeout. GLib owns it and frees it through freeTimerTag once the source is
// removed; the handle in it needs no live window.
struct TimerTag {
    WindowHandle window;
    int id;
};

// Fires again each interval until the source is removed. Nothing is read from the tag after
// deliver, where the sink may kill this very timer.
gboolean onTimer(gpointer data) {
    auto* tag = static_cast<TimerTag*>(data);
    WindowMessage m;
    m.code = MsgCode::timer;
    m.timerId = tag->id;
    deliver(tag->window, m);
    return G_SOURCE_CONTINUE;
}

void freeTimerTag(gpointer data) {
    delete static_cast<TimerTag*>(data);
}

GdkCursor* cursorFor(CursorKind kind) {
    static std::map<CursorKind, GdkCursor*> cache;
    auto it = cache.find(kind);
    if (it != cache.end()) return it->second;
    const char* name = "default";
    switch (kind) {
        case CursorKind::arrow:
            name = "default";
            break;
        case CursorKind::text:
            name = "text";
            break;
        case CursorKind::hand:
            name = "pointer";
            break;
        case CursorKind::resizeWE:
            name = "ew-resize";
            break;
        case CursorKind::resizeNS:
            name = "ns-resize";
            break;
    }
    GdkCursor* c = gdk_cursor_new_from_name(gdk_display_get_default(), name);
    cache[kind] = c;
    return c;
}

WindowHandle registerWindow(std::unique_ptr<NativeWindow> nw) {
    WindowHandle id = nextHandle++;
    nw->id = id;
    windows()[id] = std::move(nw);
    std::lock_guard lock(aliveMutex());
    alive().insert(id);
    return id;
}

}  // namespace

// Builds the window from a position and size in pixels, connects its signals and sends create
// before returning the handle. The sink is not owned and must live until the window is gone or
// detachWindowSink is called. Returns 0 without a display, or when the sink destroyed the window
// while handling create or being shown.
WindowHandle createNativeWindow(WindowSink* sink, const std::string& title, int x, int y, int width,
                                int height, bool show) {
    if (!gdk_display_get_default()) return 0;
    auto owned = std::make_unique<NativeWindow>();
    NativeWindow* nw = owned.get();
    nw->sink = sink;
    nw->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    nw->dpi = dpiFor(nw->window);
    nw->deviceScale = deviceScaleOf(nw->window);
    nw->width = width;
    nw->height = height;
    // Registered before the signals are connected, as they find the window by handle. Moving the
    // owner leaves nw valid, but only until the sink first runs.
    WindowHandle id = registerWindow(std::move(owned));
    gpointer data = asData(id);

    GtkWindow* gw = GTK_WINDOW(nw->window);
    gtk_window_set_title(gw, title.c_str());
    gtk_window_set_default_size(gw, std::max(1, int(width / ratio(nw))),
                                std::max(1, int(height / ratio(nw))));
    gtk_window_move(gw, int(x / ratio(nw)), int(y / ratio(nw)));
    nw->normal = {x, y, x + width, y + height};

    nw->area = gtk_drawing_area_new();
    gtk_widget_set_can_focus(nw->area, TRUE);
    gtk_widget_add_events(nw->area, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK |
                                        GDK_BUTTON_RELEASE_MASK | GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK |
                                        GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_LEAVE_NOTIFY_MASK |
                                        GDK_ENTER_NOTIFY_MASK | GDK_FOCUS_CHANGE_MASK);
    gtk_container_add(GTK_CONTAINER(nw->window), nw->area);
    nw->im = gtk_im_multicontext_new();

    g_signal_connect(nw->area, "draw", G_CALLBACK(onDraw), data);
    g_signal_connect(nw->area, "size-allocate", G_CALLBACK(onSizeAllocate), data);
    g_signal_connect(nw->area, "motion-notify-event", G_CALLBACK(onMotion), data);
    g_signal_connect(nw->area, "button-press-event", G_CALLBACK(onButtonPress), data);
    g_signal_connect(nw->area, "button-release-event", G_CALLBACK(onButtonRelease), data);
    g_signal_connect(nw->area, "scroll-event", G_CALLBACK(onScroll), data);
    g_signal_connect(nw->area, "leave-notify-event", G_CALLBACK(onLeave), data);
    g_signal_connect(nw->area, "key-press-event", G_CALLBACK(onKeyPress), data);
    g_signal_connect(nw->area, "key-release-event", G_CALLBACK(onKeyRelease), data);
    g_signal_connect(nw->area, "focus-in-event", G_CALLBACK(onFocusIn), data);
    g_signal_connect(nw->area, "focus-out-event", G_CALLBACK(onFocusOut), data);
    g_signal_connect(nw->area, "realize", G_CALLBACK(onRealize), data);
    g_signal_connect(nw->area, "drag-data-received", G_CALLBACK(onDragReceived), data);
    g_signal_connect(nw->window, "delete-event", G_CALLBACK(onDelete), data);
    g_signal_connect(nw->window, "configure-event", G_CALLBACK(onConfigure), data);
    g_signal_connect(nw->window, "notify::scale-factor", G_CALLBACK(onScaleChanged), data);
    g_signal_connect(nw->im, "commit", G_CALLBACK(onCommit), data);

    WindowMessage m;
    m.code = MsgCode::create;
    m.dpi = nw->dpi;
    deliver(id, m);
    if (!find(id)) return 0;
    updateMinSize(id);
    if (show) {
        showWindow(id);
        bringWindowToFront(id);
    }
    return find(id) ? id : 0;
}

WindowHandle createHeadlessWindow(WindowSink* sink, int clientWidth, int clientHeight, int dpi) {
    auto nw = std::make_unique<NativeWindow>();
    nw->sink = sink;
    nw->width = clientWidth;
    nw->height = clientHeight;
    nw->dpi = dpi;
    // Whole steps only: DPI 144 gives scale 1, 192 gives 2, and 72 is raised from 0 to 1.
    nw->deviceScale = std::max(1, dpi / 96);
    nw->normal = {0, 0, clientWidth, clientHeight};
    WindowHandle id = registerWindow(std::move(nw));
    WindowMessage m;
    m.code = MsgCode::create;
    m.dpi = dpi;
    deliver(id, m);
    return find(id) ? id : 0;
}

// Ends a window in steps: destroy reaches the sink while everything still works, timers stop, the
// handle leaves the alive set so that new posts are dropped, and ncDestroy is the last message.
// Calling it for a handle already gone does nothing.
void destroyNativeWindow(WindowHandle w) {
    NativeWindow* nw = find(w);
    if (!nw) return;
    WindowMessage m;
    m.code = MsgCode::destroy;
    deliver(w, m);
    nw = find(w);
    if (!nw) return;
    for (auto& [id, t] : nw->timers)
        if (t.source) g_source_remove(t.source);
    nw->timers.clear();
    {
        std::lock_guard lock(aliveMutex());
        alive().erase(w);
    }
    WindowMessage last;
    last.code = MsgCode::ncDestroy;
    deliver(w, last);
    // Taken out of the map before GTK tears the widgets down: signals raised by gtk_widget_destroy
    // then find no window and do not reach the sink.
    std::unique_ptr<NativeWindow> gone = std::move(windows()[w]);
    windows().erase(w);
    if (gone->im) {
        // The input method lets go of the GDK window before that window is destroyed below.
        gtk_im_context_set_client_window(gone->im, nullptr);
        g_object_unref(gone->im);
    }
    if (gone->window) gtk_widget_destroy(gone->window);
}

// For a sink that goes before its window; the window lives on and later messages return 0.
void detachWindowSink(WindowHandle w) {
    if (NativeWindow* nw = find(w)) nw->sink = nullptr;
}

// Callable on any thread. Off the UI thread the answer can be out of date at once, so the UI
// thread has to look again before it delivers.
bool windowExists(WindowHandle w) {
    std::lock_guard lock(aliveMutex());
    return alive().count(w) != 0;
}

std::intptr_t deliverMessage(WindowHandle w, WindowMessage& m) {
    return deliver(w, m);
}

void showWindow(WindowHandle w) {
    NativeWindow* nw = find(w);
    if (!nw) return;
    nw->visible = true;
    if (nw->window) gtk_widget_show_all(nw->window);
}

void hideWindow(WindowHandle w) {
    NativeWindow* nw = find(w);
    if (!nw) return;
    nw->visible = false;
    if (nw->window) gtk_widget_hide(nw->window);
}

// Tells the last show or hide asked for through these functions, not what is on screen: a window
// the user minimises stays visible here.
bool isWindowVisible(WindowHandle w) {
    NativeWindow* nw = find(w);
    return nw && nw->visible;
}

// A real window counts as focused only when focus-in arrives, so hasFocus can still be false right
// after this call; a headless one is focused at once and no activate is sent.
void bringWindowToFront(WindowHandle w) {
    NativeWindow* nw = find(w);
    if (!nw) return;
    nw->visible = true;
    if (!nw->window) {
        nw->focused = true;
        return;
    }
    gtk_window_deiconify(GTK_WINDOW(nw->window));
    gtk_widget_show_all(nw->window);
    gtk_window_present(GTK_WINDOW(nw->window));
    gtk_widget_grab_focus(nw->area);
}

void focusWindow(WindowHandle w) {
    NativeWindow* nw = find(w);
    if (!nw) return;
    if (!nw->window) {
        nw->focused = true;
        return;
    }
    gtk_window_present(GTK_WINDOW(nw->window));
    gtk_widget_grab_focus(nw->area);
}

bool hasFocus(WindowHandle w) {
    NativeWindow* nw = find(w);
    return nw && nw->focused;
}

void setWindowTitle(WindowHandle w, const std::string& title) {
    NativeWindow* nw = find(w);
    if (!nw) return;
    nw->title = title;
    if (nw->window) gtk_window_set_title(GTK_WINDOW(nw->window), title.c_str());
}

std::string windowTitle(WindowHandle w) {
    NativeWindow* nw = find(w);
    return nw ? nw->title : std::string();
}

// Takes size * size pixels, 0xAARRGGBB with colour premultiplied by alpha and no gap between rows.
// Null pixels or a size of 0 or less clear the icon.
void setWindowIcon(WindowHandle w, const std::uint32_t* pixels, int size) {
    NativeWindow* nw = find(w);
    if (!nw || !nw->window) return;
    if (!pixels || size <= 0) {
        gtk_window_set_icon(GTK_WINDOW(nw->window), nullptr);
        return;
    }
    GdkPixbuf* icon = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size);
    if (!icon) return;
    const int stride = gdk_pixbuf_get_rowstride(icon);
    guchar* rows = gdk_pixbuf_get_pixels(icon);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const std::uint32_t p = pixels[y * size + x];
            const unsigned a = p >> 24;
            // Premultiplied colour back to straight colour, as the icon wants it.
            auto straight = [a](unsigned c) { return a == 0 || a == 255 ? c : std::min(255u, c * 255 / a); };
            // For 0x80402010 alpha is 128 and red 64 * 255 / 128 is 127, green 63, blue 31. Rows
            // advance by the icon's stride, which may be longer than size * 4 bytes.
            guchar* out = rows + y * stride + x * 4;
            out[0] = guchar(straight((p >> 16) & 0xff));
            out[1] = guchar(straight((p >> 8) & 0xff));
            out[2] = guchar(straight(p & 0xff));
            out[3] = guchar(a);
        }
    }
    gtk_window_set_icon(GTK_WINDOW(nw->window), icon);
    g_object_unref(icon);
}

void invalidateWindow(WindowHandle w) {
    NativeWindow* nw = find(w);
    if (nw && nw->area) gtk_widget_queue_draw(nw->area);
    if (nw && !nw->window) {
        nw->damage.clear();
        addHeadlessDamage(nw, {0, 0, nw->width, nw->height});
    }
}

std::vector<PixelRect> takeHeadlessDamage(WindowHandle w) {
    NativeWindow* nw = find(w);
    std::vector<PixelRect> out;
    if (nw) out.swap(nw->damage);
    return out;
}

void invalidateWindowRect(WindowHandle w, const PixelRect& r) {
    NativeWindow* nw = find(w);
    if (nw && !nw->window) addHeadlessDamage(nw, r);
    if (!nw || !nw->area) return;
    // GTK units, widened to whole ones.
    const double s = ratio(nw);
    // At scale 2 pixels 3 to 5 become units 1 to 3, that is pixels 2 to 6; cutting both edges
    // instead would leave part of the change undrawn.
    const int left = static_cast<int>(std::floor(r.left / s)), top = static_cast<int>(std::floor(r.top / s));
    const int right = static_cast<int>(std::ceil(r.right / s)),
              bottom = static_cast<int>(std::ceil(r.bottom / s));
    if (right > left && bottom > top)
        gtk_widget_queue_draw_area(nw->area, left, top, right - left, bottom - top);
}

void setWindowCursor(WindowHandle w, CursorKind cursor) {
    NativeWindow* nw = find(w);
    if (!nw || !nw->area) return;
    // Before the area is realised there is no GDK window and the call has no effect.
    if (GdkWindow* gw = gtk_widget_get_window(nw->area)) gdk_window_set_cursor(gw, cursorFor(cursor));
}

void setDarkChrome(WindowHandle w, bool dark) {
    NativeWindow* nw = find(w);
    if (!nw || !nw->window) return;
    // This setting is shared by the process: the last call decides for all its windows.
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE,
                 nullptr);
}

void acceptDroppedFiles(WindowHandle w) {
    NativeWindow* nw = find(w);
    if (!nw || !nw->area) return;
    static GtkTargetEntry uriList = {const_cast<gchar*>("text/uri-list"), 0, 0};
    gtk_drag_dest_set(nw->area, GTK_DEST_DEFAULT_ALL, &uriList, 1, GDK_ACTION_COPY);
}

void clientSize(WindowHandle w, int& width, int& height) {
    NativeWindow* nw = find(w);
    width = nw ? nw->width : 0;
    height = nw ? nw->height : 0;
}

int windowDpi(WindowHandle w) {
    NativeWindow* nw = find(w);
    return nw ? nw->dpi : 96;
}

int windowScale(WindowHandle w) {
    NativeWindow* nw = find(w);
    return nw ? nw->deviceScale : 1;
}

// Sets a repeating timer; setting an id again replaces the old timer and starts its interval
// afresh. On a headless window the first firing is due at headlessNow + ms.
void setWindowTimer(WindowHandle w, int id, unsigned ms) {
    NativeWindow* nw = find(w);
    if (!nw) return;
    killWindowTimer(w, id);
    Timer& t = nw->timers[id];
    t.interval = ms;
    if (nw->window) {
        t.source = g_timeout_add_full(G_PRIORITY_DEFAULT, ms, onTimer, new TimerTag{w, id}, freeTimerTag);
    } else {
        t.due = headlessNow + ms;
        t.order = headlessOrder++;
    }
}

void killWindowTimer(WindowHandle w, int id) {
    NativeWindow* nw = find(w);
    if (!nw) return;
    auto it = nw->timers.find(id);
    if (it == nw->timers.end()) return;
    if (it->second.source) g_source_remove(it->second.source);
    nw->timers.erase(it);
}

long pendingTimer(WindowHandle w, int id) {
    NativeWindow* nw = find(w);
    if (!nw) return -1;
    auto it = nw->timers.find(id);
    return it == nw->timers.end() ? -1 : static_cast<long>(it->second.interval);
}

// Fires headless timers in time order up to the new clock value. With the clock at 100 and a 30 ms
// timer set there, a step of 70 fires it at 130 and 160, ends at 170 and leaves it due at 190.
void advanceHeadlessClock(unsigned ms) {
    std::uint64_t target = headlessNow + ms;
    for (;;) {
        // The earliest timer due by the target, first set first on a tie.
        WindowHandle bestWindow = 0;
        int bestId = 0;
        const Timer* best = nullptr;
        // The search starts over after each firing because the sink may set or kill timers and
        // destroy windows, which would spoil iterators and pointers kept across the call.
        for (auto& [handle, nw] : windows()) {
            if (nw->window) continue;
            for (auto& [id, t] : nw->timers) {
                if (t.due > target) continue;
                if (!best || t.due < best->due || (t.due == best->due && t.order < best->order)) {
                    best = &t;
                    bestWindow = handle;
                    bestId = id;
                }
            }
        }
        if (!best) break;
        // The clock stands at the firing time during delivery, so a timer set by the sink counts
        // from there and can still fire within this step.
        headlessNow = best->due;
        NativeWindow* nw = find(bestWindow);
        Timer& t = nw->timers[bestId];
        // Moved on before delivery, so the entry is not touched after the sink may have killed it.
        // At least 1, since an interval of 0 would stay due for ever.
        t.due += std::max(1u, t.interval);
        WindowMessage m;
        m.code = MsgCode::timer;
        m.timerId = bestId;
        deliver(bestWindow, m);
    }
    headlessNow = target;
}

bool getWindowPlacement(WindowHandle w, ShowState& state, PixelRect& normal) {
    NativeWindow* nw = find(w);
    if (!nw) return false;
    state = ShowState::normal;
    if (nw->window) {
        if (GdkWindow* gw = gtk_widget_get_window(nw->window)) {
            GdkWindowState s = gdk_window_get_state(gw);
            // Tested first: a maximised window that was then minimised can have both bits and
            // counts as minimised.
            if (s & GDK_WINDOW_STATE_ICONIFIED)
                state = ShowState::minimised;
            else if (s & GDK_WINDOW_STATE_MAXIMIZED)
                state = ShowState::maximised;
        }
    }
    normal = nw->normal;
    return true;
}

void applyWindowPlacement(WindowHandle w, ShowState state, const PixelRect& normal, bool show) {
    NativeWindow* nw = find(w);
    if (!nw) return;
    // onConfigure skips maximised and minimised windows, so the rectangle to return to has to be
    // stored here.
    nw->normal = normal;
    if (!nw->window) {
        if (show) nw->visible = state != ShowState::minimised;
        return;
    }
    GtkWindow* gw = GTK_WINDOW(nw->window);
    double r = ratio(nw);
    // Placed before maximising, so that there is a normal rectangle to go back to. Fractions are
    // cut: left 101 at scale 2 moves to unit 50.
    gtk_window_move(gw, int(normal.left / r), int(normal.top / r));
    gtk_window_resize(gw, std::max(1, int((normal.right - normal.left) / r)),
                      std::max(1, int((normal.bottom - normal.top) / r)));
    if (show) {
        gtk_widget_show_all(nw->window);
        nw->visible = true;
    }
    // An unmapped window keeps these for when it is shown.
    if (state == ShowState::maximised)
        gtk_window_maximize(gw);
    else
        gtk_window_unmaximize(gw);
    if (show && state == ShowState::minimised) gtk_window_iconify(gw);
}

namespace {

PixelRect workAreaOf(GdkMonitor* m) {
    // The monitor's own scale, not a window's. At scale 2 a work area at y 27 with height 1053
    // gives top 54 and bottom 2160.
    double r = std::max(1, gdk_monitor_get_scale_factor(m));
    GdkRectangle a;
    gdk_monitor_get_workarea(m, &a);
    return {int(std::lround(a.x * r)), int(std::lround(a.y * r)), int(std::lround((a.x + a.width) * r)),
            int(std::lround((a.y + a.height) * r))};
}

}  // namespace

PixelRect primaryWorkArea() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return {0, 0, 1280, 800};
    GdkMonitor* m = gdk_display_get_primary_monitor(display);
    if (!m && gdk_display_get_n_monitors(display) > 0) m = gdk_display_get_monitor(display, 0);
    return m ? workAreaOf(m) : PixelRect{0, 0, 1280, 800};
}

// A GtkWidget pointer lent to the caller and valid only while the window lives; null for a
// headless window or an unknown handle.
void* nativeToplevel(WindowHandle w) {
    NativeWindow* nw = find(w);
    return nw ? nw->window : nullptr;
}

PixelRect workAreaNearest(const PixelRect& rect) {
    PixelRect best{0, 0, 1280, 800};
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return best;
    long bestDistance = -1;
    // The monitor that overlaps the rectangle's centre, else the one whose work area is nearest to it.
    long cx = (rect.left + rect.right) / 2, cy = (rect.top + rect.bottom) / 2;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        PixelRect area = workAreaOf(gdk_display_get_monitor(display, i));
        // right and bottom lie just outside the area: with right 1920, a centre at 1919 is inside
        // and one at 2000 is 81 away.
        long dx = cx < area.left ? area.left - cx : cx >= area.right ? cx - area.right + 1 : 0;
        long dy = cy < area.top ? area.top - cy : cy >= area.bottom ? cy - area.bottom + 1 : 0;
        long d = dx * dx + dy * dy;
        // The starting -1 lets the first monitor in; after that only a smaller squared distance
        // wins, so ties stay with the earlier one.
        if (bestDistance < 0 || d < bestDistance) {
            best = area;
            bestDistance = d;
        }
    }
    return best;
}

}  // namespace kivo
