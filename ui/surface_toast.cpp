// Toasts and tooltips of the Surface base.

#include <algorithm>

#include "core/activity_log.h"
#include "ui/surface.h"
#include "ui/wide_text.h"

namespace kivo {

void Surface::toast(const std::u16string& text, bool warning) {
    logEvent(warning ? "warn" : "info", "this PC", toUtf8(text), -1);
    toastText = text;
    toastWarning = warning;
    // Warnings stay 7 s; others 3.8 s, or 12 s when longer than 80 code units. A new toast restarts it.
    unsigned ms = warning ? 7000 : text.size() <= 80 ? 3800 : 12000;
    setWindowTimer(hwnd, kToastTimer, ms);
    invalidate();
}

void Surface::drawToast(Rect area) {
    const Theme& t = theme();
    FontSpec font = bodyFont(14, 500);
    float w = std::min({canvas.measureText(toastText, font) + 40, area.width - 48, 560.0f});
    float h = std::max(44.0f, canvas.measureWrapped(toastText, font, w - 32) + 24);
    float x = area.x + area.width - w - 24;
    float y = area.y + area.height - h - 26;
    Color accent = toastWarning ? t[Role::danger] : t[Role::accent];
    canvas.fillRound({x + 2, y + 4, w, h}, t.radius, {0, 0, 0, 0.25f});
    canvas.fillRound({x, y, w, h}, t.radius, t[Role::panel]);
    canvas.strokeRound({x, y, w, h}, t.radius, toastWarning ? t[Role::danger] : t[Role::panelBorder], 1);
    canvas.fillRect({x, y + 8, 3, h - 16}, accent);
    canvas.drawText(toastText, {x + 16, y + 12, w - 32, h - 24}, font,
                    toastWarning ? t[Role::danger] : t[Role::text], kAlignLeft, false, false, true);
    addHot({x, y, w, h}, kHotToast);
}

void Surface::followPointer() {
    const HotRect* under = hotAt(mouseX, mouseY);
    const int index = under ? static_cast<int>(under - hots.data()) : -1;
    if (index == hovered) return;
    hovered = index;
    // This frame drew the hover of whatever held the old index.
    invalidate();
}

void Surface::drawTooltip(float clientWidth, float clientHeight) {
    if (hovered < 0 || dragMode != 0 || menuOpen) return;
    // A frame that changed the regions while the pointer stood still (a key opened a sheet or another
    // view, a click replaced a list) left `hovered` at an index of the old list: the hover goes to what lies
    // under the pointer now, so that no other region's tooltip shows away from it.
    followPointer();
    if (hovered < 0) return;
    const HotRect& hot = hots[hovered];
    if (hot.tooltip.empty()) return;
    FontSpec font = bodyFont(12, 500);
    float b = canvas.measureText(hot.tooltip, font) + 16;
    float x = std::min(clientWidth - b - 4, std::max(4.0f, hot.rect.x + hot.rect.width / 2 - b / 2));
    float y = hot.rect.y + hot.rect.height + 6;
    if (y + 26 > clientHeight) y = hot.rect.y - 32;
    canvas.fillRound({x, y, b, 26}, 5, {17 / 255.0f, 19 / 255.0f, 24 / 255.0f, 0.94f});
    canvas.drawText(hot.tooltip, {x, y, b, 26}, font, {1, 1, 1, 1}, kAlignCentre, true, true, false);
}

void Surface::drawOverlays() {
    Rect client = clientRect();
    if (menuOpen) drawMenu();
    if (!toastText.empty()) drawToast(client);
    drawTooltip(client.width, client.height);
}

}  // namespace kivo
