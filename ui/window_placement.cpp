#include "ui/window_placement.h"

#include <algorithm>
#include <cmath>

#include "core/ascii.h"
#include "core/hex.h"
#include "store/store.h"
#include "ui/surface.h"

namespace kivo {

namespace {

void put32(unsigned char* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::uint32_t get32(const unsigned char* at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return v;
}

}  // namespace

std::string encodePlacement(const WindowPlacement& p) {
    unsigned char b[44];
    std::uint32_t fields[11] = {p.length,
                                p.flags,
                                p.showCmd,
                                static_cast<std::uint32_t>(p.minX),
                                static_cast<std::uint32_t>(p.minY),
                                static_cast<std::uint32_t>(p.maxX),
                                static_cast<std::uint32_t>(p.maxY),
                                static_cast<std::uint32_t>(p.normal.left),
                                static_cast<std::uint32_t>(p.normal.top),
                                static_cast<std::uint32_t>(p.normal.right),
                                static_cast<std::uint32_t>(p.normal.bottom)};
    for (int i = 0; i < 11; ++i) put32(b + 4 * i, fields[i]);
    return hexEncode(std::string_view(reinterpret_cast<const char*>(b), sizeof b));
}

bool decodePlacement(std::string_view text, WindowPlacement& out) {
    if (text.size() != 88) return false;
    unsigned char b[44];
    for (int i = 0; i < 44; ++i) {
        int hi = hexDigitValue(text[2 * i]), lo = hexDigitValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        b[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    out.length = 44;
    out.flags = get32(b + 4);
    out.showCmd = get32(b + 8);
    out.minX = static_cast<std::int32_t>(get32(b + 12));
    out.minY = static_cast<std::int32_t>(get32(b + 16));
    out.maxX = static_cast<std::int32_t>(get32(b + 20));
    out.maxY = static_cast<std::int32_t>(get32(b + 24));
    out.normal.left = static_cast<std::int32_t>(get32(b + 28));
    out.normal.top = static_cast<std::int32_t>(get32(b + 32));
    out.normal.right = static_cast<std::int32_t>(get32(b + 36));
    out.normal.bottom = static_cast<std::int32_t>(get32(b + 40));
    return true;
}

PixelRect keepOnWorkArea(PixelRect r, const PixelRect& work) {
    auto shift = [&r](int dx, int dy) {
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    };
    if (r.right > work.right) shift(work.right - r.right, 0);
    if (r.bottom > work.bottom) shift(0, work.bottom - r.bottom);
    if (r.left < work.left) shift(work.left - r.left, 0);
    if (r.top < work.top) shift(0, work.top - r.top);
    return r;
}

PixelRect fitOnWorkArea(PixelRect r, const PixelRect& work, int minWidth, int minHeight) {
    const int width = std::min(r.right - r.left, work.right - work.left);
    const int height = std::min(r.bottom - r.top, work.bottom - work.top);
    // Off the work area (kept where a monitor was that is gone): no edge of it to draw in to, so it comes
    // onto the work area at its own size.
    if (r.left >= work.right || r.right <= work.left || r.top >= work.bottom || r.bottom <= work.top)
        return keepOnWorkArea({r.left, r.top, r.left + width, r.top + height}, work);
    r.right = r.left + std::max(std::min(width, work.right - r.left), std::min(minWidth, width));
    r.bottom = r.top + std::max(std::min(height, work.bottom - r.top), std::min(minHeight, height));
    return keepOnWorkArea(r, work);
}

namespace {

PixelRect scaled(const PixelRect& r, int times, int by) {
    auto f = [&](int v) { return static_cast<int>(std::lround(double(v) * times / by)); };
    return {f(r.left), f(r.top), f(r.right), f(r.bottom)};
}

}  // namespace

// Placements are stored in logical pixels, so a window comes back the same size at another display
// scale. Those stored before were in the device pixels of their scale: at scale 1 the same, and at a
// larger one they are too large and come back fitted to the screen.
void Surface::savePlacement(const std::string& key) {
    WindowPlacement p;
    ShowState state;
    if (!hwnd || !getWindowPlacement(hwnd, state, p.normal)) return;
    p.showCmd = static_cast<std::uint32_t>(state);
    p.normal = scaled(p.normal, 1, windowScale(hwnd));
    if (Store* store = owner->store()) store->setSetting(key, encodePlacement(p));
}

bool Surface::restorePlacement(const std::string& key, int cascade, bool show) {
    WindowPlacement p;
    Store* store = owner->store();
    if (!store || !decodePlacement(store->getSetting(key, ""), p)) return false;
    if (p.showCmd == 0 || p.showCmd == 2) p.showCmd = 1;
    // Windows of one kind opened one after another step down diagonally, starting over every eight.
    int c = (cascade % 8) * 28;
    p.normal.left += c;
    p.normal.right += c;
    p.normal.top += c;
    p.normal.bottom += c;
    p.normal = scaled(p.normal, windowScale(hwnd), 1);
    // The whole window on the work area of its monitor, no smaller than it may be where there is room.
    int minWidth = 0, minHeight = 0;
    minSize(minWidth, minHeight);
    p.normal = fitOnWorkArea(p.normal, workAreaNearest(p.normal), int(minWidth * canvas.dpi / 96),
                             int(minHeight * canvas.dpi / 96));
    ShowState state = p.showCmd == 3 ? ShowState::maximised : ShowState::normal;
    applyWindowPlacement(hwnd, state, p.normal, show);
    return true;
}

}  // namespace kivo
