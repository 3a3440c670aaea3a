#include "ui/unread_badge.h"

#include "ui/canvas.h"

namespace kivo {

namespace {

constexpr Color kDisc{0xE8 / 255.0f, 0x29 / 255.0f, 0x1C / 255.0f, 1};
constexpr Color kWhite{1, 1, 1, 1};

// The disc and its number into a canvas already drawing, s DIPs wide with its top-left at (x, y).
void drawDisc(Canvas& canvas, int64_t total, float x, float y, float s) {
    const std::u16string text = badgeText(total);
    // The more characters, the smaller they are, so that three still fit inside the disc.
    const float scale = text.size() == 1 ? 0.68f : text.size() == 2 ? 0.56f : 0.42f;
    canvas.fillCircle(x + s / 2, y + s / 2, s / 2 - 0.5f, kDisc);
    FontSpec font{u"DM Sans", scale * s, 700};
    canvas.drawText(text, {x, y - 0.04f * s, s, s}, font, kWhite, kAlignCentre, true, false, false);
}

std::vector<std::uint32_t> pixelsOf(const Canvas& canvas, int size) {
    std::vector<std::uint32_t> out(static_cast<size_t>(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) out[static_cast<size_t>(y) * size + x] = canvas.pixel(x, y);
    return out;
}

}  // namespace

std::u16string badgeText(int64_t total) {
    if (total >= 100) return u"99+";
    std::string digits = std::to_string(total);
    return std::u16string(digits.begin(), digits.end());
}

std::vector<std::uint32_t> drawUnreadBadge(int64_t total, int size) {
    if (total < 1 || size < 1) return {};
    if (!Canvas::fontsReady()) Canvas::loadBuiltinFonts();
    Canvas canvas;
    if (!canvas.useImage(size, size, 96) || !canvas.beginDraw()) return {};
    canvas.clear({0, 0, 0, 0});
    drawDisc(canvas, total, 0, 0, float(size));
    canvas.endDraw();
    return pixelsOf(canvas, size);
}

std::vector<std::uint32_t> drawBadgedIcon(int64_t total, int size) {
    if (total < 1 || size < 1) return {};
    if (!Canvas::fontsReady()) Canvas::loadBuiltinFonts();
    Canvas canvas;
    if (!canvas.useImage(size, size, 96) || !canvas.beginDraw()) return {};
    canvas.clear({0, 0, 0, 0});
    const float s = float(size);
    // The logo is wider than high: it fills the width, centred from top to bottom.
    constexpr float kLogoAspect = 78.62f / 58;
    canvas.drawLogo(0, (s - s / kLogoAspect) / 2, s / kLogoAspect, 1);
    drawDisc(canvas, total, s / 2, s / 2, s / 2);
    canvas.endDraw();
    return pixelsOf(canvas, size);
}

}  // namespace kivo
