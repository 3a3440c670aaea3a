// Icon buttons, check boxes, the theme's fonts and the window helpers of the Surface base.

#include "ui/surface.h"

namespace kivo {

// The icon is centred at a fixed 18 units, so a 30-unit square button leaves 6 on each side. The
// tooltip is stored on the region added at the end, where drawTooltip finds it.
void Surface::iconButton(std::string_view icon, Rect r, int kind, Color color, const std::u16string& tooltip,
                         bool active, Color activeColor) {
    const Theme& t = theme();
    bool hover = isHot(r);
    // The region at the hovered index also lights the button if it has the same kind and covers a
    // point just inside the top-left corner. The index is checked first because it can lie outside
    // the current list.
    if (!hover && hovered >= 0 && hovered < static_cast<int>(hots.size())) {
        const HotRect& h = hots[hovered];
        hover = h.kind == kind && h.rect.contains(r.x + 1, r.y + 1);
    }
    if (hover)
        canvas.fillRound(r, t.smallRadius,
                         t.id == "grey" && r.y < 200 ? t[Role::sidebarHover] : t[Role::hover]);
    canvas.drawIcon(icon, r.x + (r.width - 18) / 2, r.y + (r.height - 18) / 2, 18,
                    active ? activeColor : color, 2, false);
    addHot(r, kind).tooltip = tooltip;
}

// Only draws; no hot region is added here. When both flags are set, checked wins and the tick
// hides the mixed bar.
void Surface::checkBox(Rect r, bool checked, bool mixed, Color border, Color fill) {
    if (!checked && !mixed) {
        canvas.strokeRound(r, 3, border, 1.5f);
        return;
    }
    canvas.fillRound(r, 3, fill);
    const Color& on = theme()[Role::onAccent];
    if (checked)
        canvas.drawIcon("check", r.x + 2, r.y + 2, r.width - 4, on, 3, false);
    else
        canvas.line(r.x + 4, r.y + r.height / 2, r.x + r.width - 4, r.y + r.height / 2, on, 2);
}

FontSpec Surface::headFont(float size, int weight, bool caps) const {
    const Theme& t = theme();
    FontSpec f;
    f.family = t.displayFont;
    // Oswald is set one unit larger than asked, so 14 becomes 15.
    f.size = t.displayFont == u"Oswald" ? size + 1 : size;
    f.weight = weight;
    f.caps = caps;
    f.letterSpacing = caps ? t.capsSpacing : 0;
    return f;
}

FontSpec Surface::bodyFont(float size, int weight) const {
    FontSpec f;
    f.family = theme().bodyFont;
    f.size = size;
    f.weight = weight;
    return f;
}

Rect Surface::clientRect() const {
    int w = 0, h = 0;
    clientSize(hwnd, w, h);
    // Pixels become units of 1/96 inch: 1500 pixels at 120 dpi give 1200.
    return {0, 0, w * 96 / canvas.dpi, h * 96 / canvas.dpi};
}

void Surface::applyTheme() {
    if (!hwnd) return;
    setDarkChrome(hwnd, theme().id != "light");
    invalidate();
}

void Surface::bringToFront() {
    if (hwnd) bringWindowToFront(hwnd);
}

void Surface::hide() {
    if (!hwnd) return;
    // Nobody sees the caret meanwhile: its blinking would only wake the program. It starts again when the
    // window is active once more.
    killWindowTimer(hwnd, kCaretTimer);
    // The caret is left in its visible phase, so stopping the timer cannot freeze it switched off.
    caretOn = true;
    hideWindow(hwnd);
}

}  // namespace kivo
