#pragma once
// The base of every top-level window. A Surface owns one native window and paints it immediate-mode:
// every paint redraws the whole client area and registers the clickable regions (HotRect) anew; the base
// turns the window's messages into the virtual operations below, in DIPs, and keeps the hover, drag,
// focus, popup-menu, toast and tooltip state that every window shares.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window.h"
#include "ui/canvas.h"
#include "ui/hot_rect.h"
#include "ui/surface_owner.h"
#include "ui/text/edit_field.h"
#include "ui/text/text_area.h"

namespace kivo {

struct Address;
struct Attachment;
struct ReaderOptions;
struct ReaderState;

// Timers of the base; windows use other ids for their own.
inline constexpr int kToastTimer = 1;
inline constexpr int kCaretTimer = 2;
inline constexpr unsigned kCaretBlinkMs = 530;

class Surface : public WindowSink {
public:
    explicit Surface(SurfaceOwner& owner);
    ~Surface() override;
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    // Virtual operations, in this order in every window class.
    std::intptr_t handleMessage(WindowMessage& m) override;
    virtual void onFieldChanged(EditField* field) {}
    virtual void onFieldKey(EditField* field, int key) {}
    // After a change the base draws only what changed in the area again: a window showing anything else
    // that depends on the text invalidates that itself.
    virtual void onAreaChanged(TextArea* area) {}
    virtual bool onAreaKey(TextArea* area, int key, bool ctrl, bool shift) { return false; }
    virtual void paint() = 0;
    virtual void onCreate() {}
    virtual void onMouseMove(float x, float y) { trackMouse(x, y); }
    virtual void onMouseDown(float x, float y, bool doubleClick);
    virtual void onMouseUp(float x, float y) { releaseAt(x, y); }
    virtual void onWheel(float x, float y, float delta) { wheelScroll(x, y, delta); }
    virtual void onKey(int key, bool ctrl, bool shift) {}
    virtual void onChar(char16_t ch) {}
    virtual void click(const HotRect& hot) {}
    virtual bool onClose() { return true; }
    virtual void onDestroy() {}
    virtual void onTimer(int id) {}
    virtual void onDropFiles(const std::vector<std::string>& files) {}
    virtual void minSize(int& width, int& height) {
        width = 560;
        height = 420;
    }
    virtual CursorKind cursorFor(const HotRect* hot);
    virtual void onRightClick(float x, float y);

    // Window life.
    WindowHandle createWindow(const std::string& title, int x, int y, int width, int height, bool show);
    void invalidate();
    // Asks the window to close, as the user would, once the message being handled is done.
    void requestClose();
    // Only that part (DIPs) is drawn again: everything outside it must look as it did.
    void invalidateRect(Rect r);
    const Theme& theme() const { return owner->currentTheme(); }
    void focusField(EditField* field);
    void focusArea(TextArea* area);

    // Hot rects, mouse, wheel (registration only while painting).
    HotRect& addHot(Rect r, int kind);
    HotRect* hotAt(float x, float y);
    bool isHot(Rect r) const;
    bool trackMouse(float x, float y);
    bool pressAt(float x, float y, bool doubleClick);
    bool releaseAt(float x, float y);
    bool wheelScroll(float x, float y, float delta);

    // Popup menu, toast, tooltip.
    void openMenu(float x, float y, std::vector<MenuItem> items);
    void layoutMenu();  // the open menu's size and place in menuRect (the first half of drawMenu)
    void drawMenu();
    void toast(const std::u16string& text, bool warning);
    void drawToast(Rect area);
    void drawTooltip(float clientWidth, float clientHeight);
    // The last part of every paint: the menu when open, the toast when shown, then the tooltip.
    void drawOverlays();

    // Text fields and areas, drawn by the window's paint; the base feeds them keys, characters and the mouse.
    HotRect& editField(EditField& field, Rect box, float radius, Color fill, Color border, Color focusBorder,
                       Color text, Color hint, const FontSpec& font, float leftPadding, float rightPadding);
    HotRect& textArea(TextArea& area, Rect view, Color text, Color hint, Color accent, const FontSpec& font);

    // Widgets and window helpers.
    void iconButton(std::string_view icon, Rect r, int kind, Color color, const std::u16string& tooltip,
                    bool active, Color activeColor);
    void checkBox(Rect r, bool checked, bool mixed, Color border, Color fill);
    FontSpec headFont(float size, int weight, bool caps) const;
    FontSpec bodyFont(float size, int weight) const;
    Rect clientRect() const;
    void applyTheme();
    void bringToFront();
    // Hides the window (to the tray, or away while locked); a focused field keeps its focus.
    void hide();
    void savePlacement(const std::string& key);
    // Applies the stored placement (shown, unless `show` is false); false when none is stored.
    bool restorePlacement(const std::string& key, int cascade, bool show = true);

    // The reader (the window's `reader`, or a reader it passes): building its body, drawing it, its clicks
    // and menus, links, selection and attachments.
    void buildHtml(ReaderState& r, bool allowRemote);
    void drawReader(Rect area, ReaderState& r, const ReaderOptions& options);
    // One line of addresses under `label` at (x, y), reaching at most to `right` (a "+N more" entry ends
    // it when they don't all fit); y grows by 20 unless the list is empty.
    void drawAddressLine(float x, float& y, float right, bool grey, const Theme& t, Color text, Color muted,
                         const std::u16string& label, const std::vector<Address>& list);
    // True when the region was the reader's and its action ran.
    bool readerClick(const HotRect& hot, ReaderState& r);
    void personCard(const std::string& name, const std::string& address, float x, float y, int64_t accountId);
    void addToExistingContact(const std::string& name, const std::string& address, float x, float y);
    void attachmentMenu(ReaderState& r, int index, float x, float y);
    void openLink(const std::string& link);
    bool copySelection();
    bool selectAllHtml();

    // Members, in order.
    ReaderState* reader = nullptr;
    SurfaceOwner* owner;
    WindowHandle hwnd = 0;
    Canvas canvas;
    std::vector<HotRect> hots;
    int hovered = -1;
    float mouseX = -1;
    float mouseY = -1;
    int dragMode = 0;  // 0 none, 4 scroll thumb, 5 field selection, 6 area selection, 7 HTML selection
    float dragStartY = 0;
    float dragStartScroll = 0;
    EditField* focusedField = nullptr;
    TextArea* focusedArea = nullptr;
    bool caretOn = true;
    bool swallowChar = false;
    std::vector<MenuItem> menuItems;
    Rect menuRect;
    bool menuOpen = false;
    std::u16string toastText;
    bool toastWarning = false;
    // The region the last left press landed on (kind -1: none), so that the second press of a double
    // click can tell that another row of the same list has moved under the pointer since.
    HotRect lastPressed = pressedNothing();

protected:
    // The modifiers of the message being handled.
    bool ctrlHeld = false;
    bool shiftHeld = false;
    bool altHeld = false;  // the key being handled came with Alt

private:
    void dispatch(WindowMessage& m);
    void keyDown(int key, bool ctrl, bool shift);
    void character(char16_t ch);
    float toDip(int px) const { return px * 96.0f / canvas.dpi; }

    // The parts of the base handling that act on text fields, text areas and the reader's HTML view. They
    // are answered by those components; without them nothing is taken.
    bool keyInArea(int key, bool ctrl, bool shift);
    // Invalidates what the focused area's next draw changes (the whole window for any other).
    void redrawArea(TextArea* area);
    bool keyInField(int key, bool ctrl, bool shift);
    void typeInFocused(char16_t ch);
    void followAreaCaret();
    bool dragTo(float x, float y);
    bool hoverHtmlBody(int index, float x, float y);
    bool pressEditable(const HotRect& hot, float x, float y, bool doubleClick);
    bool releaseReader(float x, float y, bool& wasPressed);
    // `hovered` becomes the region under the pointer in the list just painted.
    void followPointer();
    static HotRect pressedNothing();
    // Remembers what the press at (x, y) landed on; true when it is the second press of a double click
    // on another item of the kind the first press hit (the row under the pointer moved: a list changed).
    bool slidUnderPointer(const HotRect* hit, bool doubleClick);
    bool wheelEditable(float x, float y, float step);
    void readerMenu(float x, float y);
};

}  // namespace kivo
