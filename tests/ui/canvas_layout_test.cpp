#include "ui/canvas_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace kivo {
namespace {

FontSpec family(const char16_t* name, float size = 20) {
    FontSpec f;
    f.family = name;
    f.size = size;
    return f;
}

struct Picture {
    Canvas canvas;
    explicit Picture(int w = 400, int h = 60) {
        EXPECT_TRUE(Canvas::loadBuiltinFonts());
        canvas.useImage(w, h, 96);
        canvas.beginDraw();
        canvas.clear({1, 1, 1, 1});
    }
    // The first and last columns holding dark ink between two columns, or -1.
    std::pair<int, int> ink(int from = 0, int to = 400) {
        canvas.endDraw();
        int left = -1, right = -1;
        for (int x = from; x < to; ++x)
            for (int y = 0; y < 60; ++y)
                if ((canvas.pixel(x, y) & 0xFF) < 0x80) {
                    if (left < 0) left = x;
                    right = x;
                    break;
                }
        return {left, right};
    }
};

TEST(CanvasLayout, PositionsMapExactlyToTheShapersBytes) {
    Picture p;
    // One, two, three and four UTF-8 bytes per character, and a pair.
    std::u16string text = u"a\u00e9\u20ac\U0001F600z";
    CanvasLayout l(p.canvas, text, family(u"DejaVu Sans"), -1, false);
    ASSERT_TRUE(l.valid());
    EXPECT_EQ(l.length(), 6u);
    // Every stop comes back from a hit test at its own caret; the middle of the pair is no stop.
    std::vector<std::size_t> stops;
    for (std::size_t i = 0; i <= text.size(); ++i)
        if (l.isCaretStop(i)) stops.push_back(i);
    EXPECT_EQ(stops, (std::vector<std::size_t>{0, 1, 2, 3, 5, 6}));
    float last = -1;
    for (std::size_t s : stops) {
        CaretBox c = l.caret(s);
        EXPECT_GT(c.x, last);
        last = c.x;
        EXPECT_EQ(l.hitTest(c.x, c.height / 2), s);
    }
    EXPECT_FLOAT_EQ(l.caret(4).x, l.caret(3).x);  // inside the pair: the pair's start
    EXPECT_FLOAT_EQ(l.caret(6).x, l.width());
}

TEST(CanvasLayout, HalfwayBetweenTwoStopsGoesToTheSmaller) {
    Picture p;
    CanvasLayout l(p.canvas, u"iWWi", family(u"DM Sans"), -1, false);
    float a = l.caret(1).x, b = l.caret(2).x;
    ASSERT_GT(b - a, 4);
    EXPECT_EQ(l.hitTest((a + b) / 2, 5), 1u);
    EXPECT_EQ(l.hitTest((a + b) / 2 + 0.1f, 5), 2u);
    EXPECT_EQ(l.hitTest(-20, 5), 0u);
    EXPECT_EQ(l.hitTest(1000, 5), 4u);
}

TEST(CanvasLayout, CombiningSequencesAndPairsAreOneStop) {
    Picture p;
    std::u16string text = u"e\u0301x\U0001F44D\U0001F3FDy";  // e + acute; thumbs up with a skin tone
    CanvasLayout l(p.canvas, text, family(u"DejaVu Sans"), -1, false);
    EXPECT_EQ(l.nextStop(0), 2u);
    EXPECT_EQ(l.nextStop(3), 7u);
    EXPECT_EQ(l.previousStop(7), 3u);
    EXPECT_EQ(caretStopAfter(text, 0), 2u);
    EXPECT_EQ(caretStopAfter(text, 3), 7u);
    EXPECT_EQ(caretStopBefore(text, 2), 0u);
    EXPECT_EQ(caretStopBefore(text, 7), 3u);
    EXPECT_EQ(caretStopAtOrBefore(text, 1), 0u);
    EXPECT_EQ(caretStopAtOrBefore(text, 5), 3u);
    EXPECT_EQ(caretStopAtOrBefore(text, 7), 7u);
    // A letter with hundreds of marks is still one cluster, far beyond the first analysis window.
    std::u16string zalgo = u"a" + std::u16string(300, u'\u0301') + u"b";
    EXPECT_EQ(caretStopAfter(zalgo, 0), 301u);
    EXPECT_EQ(caretStopBefore(zalgo, 301), 0u);
    EXPECT_EQ(caretStopAtOrBefore(zalgo, 150), 0u);
}

TEST(CanvasLayout, RightToLeftCaretSitsWherePangoDrawsTheText) {
    Picture p;
    std::u16string hebrew = u"\u05E9\u05DC\u05D5\u05DD";  // shalom
    CanvasLayout l(p.canvas, hebrew, family(u"DejaVu Sans", 30), -1, false);
    l.draw(p.canvas, 20, 10, {0, 0, 0, 1});
    auto [left, right] = p.ink();
    ASSERT_GE(left, 0);
    // The first position is at the right end of the word, the last at its left end.
    EXPECT_NEAR(20 + l.caret(0).x, right + 1, 3);
    EXPECT_NEAR(20 + l.caret(4).x, left, 3);
    for (std::size_t i = 1; i <= 4; ++i) EXPECT_LT(l.caret(i).x, l.caret(i - 1).x);
    // A press at the right end puts the caret at the start of the text.
    EXPECT_EQ(l.hitTest(l.width() - 1, 10), 0u);
    EXPECT_EQ(l.hitTest(1, 10), 4u);
    // Selecting the first letter covers the rightmost part.
    std::vector<Rect> boxes;
    l.rangeBoxes(0, 1, false, boxes);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NEAR(boxes[0].x + boxes[0].width, l.width(), 0.5);
}

TEST(CanvasLayout, CjkCaretsBoundEachGlyph) {
    Picture p;
    std::u16string text = u"\u65E5\u672C\u8A9E";  // three ideographs
    CanvasLayout l(p.canvas, text, family(u"WenQuanYi Micro Hei", 30), -1, false);
    l.draw(p.canvas, 20, 10, {0, 0, 0, 1});
    auto [left, right] = p.ink();
    EXPECT_GE(left, 20 + l.caret(0).x - 1);
    EXPECT_LE(right, 20 + l.caret(3).x + 1);
    for (std::size_t g = 0; g < 3; ++g) {
        float a = l.caret(g).x, b = l.caret(g + 1).x;
        EXPECT_NEAR(b - a, 30, 1);  // full-width
        // Each glyph's ink lies between its two carets.
        auto [gl, gr] = p.ink(int(20 + a) + 1, int(20 + b) - 1);
        EXPECT_GE(gl, 0);
        EXPECT_EQ(l.hitTest((a + b) / 2 - 1, 10), g);
        EXPECT_EQ(l.hitTest((a + b) / 2 + 1, 10), g + 1);
    }
}

TEST(CanvasLayout, WrappedLinesAndTheirBoxes) {
    Picture p;
    std::u16string text = u"alpha beta gamma delta epsilon zeta";
    CanvasLayout l(p.canvas, text, family(u"DM Sans", 14), 90, false);
    ASSERT_GT(l.lineCount(), 2);
    std::size_t covered = 0;
    for (int i = 0; i < l.lineCount(); ++i) {
        const LineSpan& s = l.line(i);
        EXPECT_EQ(s.start, covered);
        covered += s.length;
        if (i > 0) {
            EXPECT_NEAR(s.top, l.line(i - 1).top + l.line(i - 1).height, 0.01);
        }
        // A point in the middle of a line hits that line.
        EXPECT_EQ(l.lineAt(l.hitTest(5, s.top + s.height / 2)), i);
    }
    EXPECT_EQ(covered, text.size());
    // The caret of a line's first position is on that line, at its left.
    const LineSpan& second = l.line(1);
    CaretBox c = l.caret(second.start);
    EXPECT_NEAR(c.y, second.top, 0.01);
    EXPECT_NEAR(c.x, 0, 0.01);
    // A range over two lines gives a box on each.
    std::vector<Rect> boxes;
    l.rangeBoxes(2, second.start + 2, false, boxes);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NEAR(boxes[1].y, second.top, 0.01);
    // Only the break after the text selected: a box of no width at the end of the last line.
    boxes.clear();
    l.rangeBoxes(text.size(), text.size(), true, boxes);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].width, 0);
    EXPECT_NEAR(boxes[0].y, l.line(l.lineCount() - 1).top, 0.01);
}

TEST(CanvasLayout, ABandOfLinesIsDrawnWhereTheWholeTextIsDrawn) {
    // Wrapped right-to-left lines sit at the right; a band of them, drawn first straight onto the target or
    // later from the kept picture, must land where drawing everything puts them.
    std::u16string hebrew;
    for (int i = 0; i < 8; ++i) hebrew += u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD ";
    Picture whole(400, 160), band(400, 160);
    CanvasLayout a(whole.canvas, hebrew, family(u"DejaVu Sans", 16), 300, false);
    CanvasLayout b(band.canvas, hebrew, family(u"DejaVu Sans", 16), 300, false);
    ASSERT_GT(a.lineCount(), 2);
    const LineSpan& second = a.line(1);
    const float top = second.top, bottom = second.top + second.height;
    a.draw(whole.canvas, 10, 10, {0, 0, 0, 1});
    whole.canvas.endDraw();
    band.canvas.endDraw();
    for (int pass = 0; pass < 3; ++pass) {
        band.canvas.beginDraw();
        band.canvas.clear({1, 1, 1, 1});
        b.draw(band.canvas, 10, 10, {0, 0, 0, 1}, top + 1, bottom - 1);
        band.canvas.endDraw();
        int inked = 0;
        for (int y = int(10 + top) + 1; y < int(10 + bottom) - 1; ++y)
            for (int x = 0; x < 400; ++x) {
                std::uint32_t w = whole.canvas.pixel(x, y), p = band.canvas.pixel(x, y);
                if ((p & 0xFF) < 0x80) ++inked;
                int most = 0;
                for (int shift = 0; shift < 32; shift += 8)
                    most = std::max(most, std::abs(int(w >> shift & 0xFF) - int(p >> shift & 0xFF)));
                ASSERT_LE(most, 2) << "pass " << pass << " at " << x << "," << y;
            }
        EXPECT_GT(inked, 0);
    }
}

}  // namespace
}  // namespace kivo
