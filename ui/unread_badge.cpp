#include "ui/unread_badge.h"

#include <algorithm>
#include <cmath>

#include "ui/canvas.h"

namespace kivo {

namespace {

constexpr Color kDisc{0xE8 / 255.0f, 0x29 / 255.0f, 0x1C / 255.0f, 1};
constexpr Color kWhite{1, 1, 1, 1};

// Below this size three characters of type are a blur: "99+" is drawn in whole pixels instead.
constexpr float kSmallestTypedThree = 24;

// Digits and "+" three pixels wide and five high, a row to a number (its top bit the left pixel).
uint8_t pixelGlyphRow(char16_t c, int row) {
    static constexpr uint8_t kDigits[10][5] = {
        {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 3, 1, 7}, {5, 5, 7, 1, 1},
        {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};
    static constexpr uint8_t kPlus[5] = {0, 2, 7, 2, 0};
    if (c == u'+') return kPlus[row];
    return c >= u'0' && c <= u'9' ? kDigits[c - u'0'][row] : 0;
}

// The text in whole-pixel glyphs, one pixel apart, centred in the square s wide at (x, y).
void drawPixelText(Canvas& canvas, const std::u16string& text, float x, float y, float s, Color colour) {
    const float unit = std::max(1.0f, std::floor(s / 16));
    const float width = (4 * float(text.size()) - 1) * unit;
    const float left = x + std::round((s - width) / 2), top = y + std::round((s - 5 * unit) / 2);
    for (size_t i = 0; i < text.size(); ++i)
        for (int row = 0; row < 5; ++row)
            for (int column = 0; column < 3; ++column)
                if (pixelGlyphRow(text[i], row) & (4 >> column))
                    canvas.fillRect(
                        {left + (4 * float(i) + float(column)) * unit, top + float(row) * unit, unit, unit},
                        colour);
}

// The disc and its number into a canvas already drawing, s DIPs wide with its top-left at (x, y).
void drawDisc(Canvas& canvas, int64_t total, float x, float y, float s) {
    const std::u16string text = badgeText(total);
    canvas.fillCircle(x + s / 2, y + s / 2, s / 2 - 0.5f, kDisc);
    if (text.size() > 2 && s < kSmallestTypedThree) {
        drawPixelText(canvas, text, x, y, s, kWhite);
        return;
    }
    // The more characters, the smaller they are, so that three still fit inside the disc.
    const float scale = text.size() == 1 ? 0.68f : text.size() == 2 ? 0.56f : 0.42f;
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
