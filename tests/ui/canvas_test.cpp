#include "ui/canvas.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kivo {
namespace {

constexpr Color kRed{1, 0, 0, 1};
constexpr Color kBlack{0, 0, 0, 1};

FontSpec dmSans(float size, int weight = 400) {
    FontSpec f;
    f.family = u"DM Sans";
    f.size = size;
    f.weight = weight;
    return f;
}

// A canvas drawing into a picture of width by height DIPs at the DPI.
struct Picture {
    Canvas canvas;
    float scale;
    Picture(float widthDip, float heightDip, float dpi) : scale(dpi / 96) {
        EXPECT_TRUE(Canvas::loadBuiltinFonts());
        EXPECT_TRUE(canvas.useImage(int(widthDip * scale), int(heightDip * scale), dpi));
        EXPECT_TRUE(canvas.beginDraw());
    }
    std::uint32_t at(int x, int y) { return canvas.pixel(x, y); }
    bool inked(int x, int y) { return (at(x, y) >> 24) != 0; }
    // The inked columns' range within the rows [y0, y1) in pixels; -1, -1 when none.
    std::pair<int, int> inkColumns(int y0, int y1) {
        int lo = -1, hi = -1;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < int(400 * scale); ++x)
                if (inked(x, y)) {
                    if (lo < 0 || x < lo) lo = x;
                    hi = std::max(hi, x);
                }
        return {lo, hi};
    }
    int firstInkedRow() {
        for (int y = 0; y < int(400 * scale); ++y)
            for (int x = 0; x < int(400 * scale); ++x)
                if (inked(x, y)) return y;
        return -1;
    }
};

class CanvasAtDpi : public ::testing::TestWithParam<float> {};

TEST_P(CanvasAtDpi, StrokeLiesInsideTheRectangle) {
    Picture p(200, 100, GetParam());
    p.canvas.strokeRound({10, 10, 100, 50}, 0, kRed, 2);
    p.canvas.endDraw();
    int s = int(p.scale);
    int mid = 30 * s;
    EXPECT_FALSE(p.inked(10 * s - 1, mid));          // outside the rectangle
    EXPECT_EQ(p.at(10 * s, mid), 0xFFFF0000u);       // the line's outer edge is on the rectangle
    EXPECT_EQ(p.at(12 * s - 1, mid), 0xFFFF0000u);   // 2 DIPs wide
    EXPECT_FALSE(p.inked(12 * s, mid));              // inside the line
    EXPECT_EQ(p.at(110 * s - 1, mid), 0xFFFF0000u);  // right edge
    EXPECT_FALSE(p.inked(110 * s, mid));
    EXPECT_EQ(p.at(50 * s, 60 * s - 1), 0xFFFF0000u);  // bottom edge
    EXPECT_FALSE(p.inked(50 * s, 60 * s));
}

TEST_P(CanvasAtDpi, RoundWithRadiusZeroIsAPlainFill) {
    Picture a(120, 80, GetParam()), b(120, 80, GetParam());
    a.canvas.fillRound({10.5f, 7.25f, 60, 33}, 0, kRed);
    b.canvas.fillRect({10.5f, 7.25f, 60, 33}, kRed);
    a.canvas.endDraw();
    b.canvas.endDraw();
    for (int y = 0; y < int(80 * a.scale); ++y)
        for (int x = 0; x < int(120 * a.scale); ++x) ASSERT_EQ(a.at(x, y), b.at(x, y)) << x << "," << y;
}

TEST_P(CanvasAtDpi, ClipsPair) {
    Picture p(100, 100, GetParam());
    int s = int(p.scale);
    p.canvas.pushClip({10, 10, 20, 20});
    p.canvas.pushClip({20, 0, 100, 100});
    p.canvas.fillRect({0, 0, 100, 100}, kRed);
    p.canvas.popClip();
    p.canvas.fillRect({0, 50, 5, 5}, kRed);  // outside the first clip: not drawn
    p.canvas.popClip();
    p.canvas.fillRect({60, 60, 5, 5}, kBlack);  // no clip left
    p.canvas.endDraw();
    EXPECT_TRUE(p.inked(25 * s, 25 * s));
    EXPECT_FALSE(p.inked(15 * s, 15 * s));  // cut by the inner clip
    EXPECT_FALSE(p.inked(35 * s, 35 * s));  // outside both
    EXPECT_FALSE(p.inked(2 * s, 52 * s));
    EXPECT_EQ(p.at(62 * s, 62 * s), 0xFF000000u);
}

TEST_P(CanvasAtDpi, AFrameLeftWithClipsPushedNeverClipsTheNext) {
    // A paint that failed between a push and its pop: ended, or not even ended.
    for (bool ended : {true, false}) {
        Picture p(100, 100, GetParam());
        int s = int(p.scale);
        p.canvas.pushClip({0, 0, 10, 10});
        p.canvas.pushTransform(50, 50, 4);
        if (ended) p.canvas.endDraw();
        ASSERT_TRUE(p.canvas.beginDraw());
        p.canvas.popClip();  // a pop without its push changes nothing
        p.canvas.fillRect({60, 60, 5, 5}, kBlack);
        p.canvas.endDraw();
        EXPECT_EQ(p.at(62 * s, 62 * s), 0xFF000000u) << ended;
        EXPECT_FALSE(p.inked(80 * s, 80 * s)) << ended;
    }
}

TEST_P(CanvasAtDpi, LongLabelEndsInAnEllipsisInsideItsRectangle) {
    std::u16string text = u"A subject line that is far too long to fit in the column of the list";
    float s = GetParam() / 96;
    Picture cut(400, 40, GetParam()), clipped(400, 40, GetParam());
    Rect r{10, 0, 150, 40};
    cut.canvas.drawText(text, r, dmSans(14), kBlack, kAlignLeft, true, true, false);
    clipped.canvas.drawText(text, r, dmSans(14), kBlack, kAlignLeft, true, false, false);
    cut.canvas.endDraw();
    clipped.canvas.endDraw();
    auto [lo1, hi1] = cut.inkColumns(0, int(40 * s));
    auto [lo2, hi2] = clipped.inkColumns(0, int(40 * s));
    EXPECT_GE(lo1, int(10 * s));
    EXPECT_LT(hi1, int(160 * s));
    EXPECT_LT(hi2, int(160 * s));
    EXPECT_GT(hi2, int(155 * s));  // clipped text runs to the edge
    // The ellipsis is narrower than the cut glyphs: the line ends before the edge, with a gap before it.
    EXPECT_LT(hi1, hi2);
    EXPECT_GT(cut.canvas.measureText(text, dmSans(14)), 150);
}

TEST_P(CanvasAtDpi, WrappedTextStartsAtTheTop) {
    std::u16string text = u"Several words that wrap onto more than one line in a narrow box";
    float s = GetParam() / 96;
    Picture wrapped(400, 400, GetParam()), centred(400, 400, GetParam());
    Rect r{0, 100, 120, 200};
    wrapped.canvas.drawText(text, r, dmSans(14), kBlack, kAlignLeft, true, true, true);
    centred.canvas.drawText(u"One line", r, dmSans(14), kBlack, kAlignLeft, true, true, false);
    wrapped.canvas.endDraw();
    centred.canvas.endDraw();
    int top = wrapped.firstInkedRow();
    EXPECT_GE(top, int(100 * s));
    EXPECT_LT(top, int(112 * s));
    EXPECT_GT(centred.firstInkedRow(), int(185 * s));  // vertically centred: 200 ± a line
    // Wrapped lines stay within the width.
    auto [lo, hi] = wrapped.inkColumns(0, int(400 * s));
    EXPECT_LT(hi, int(120 * s));
    EXPECT_GT(wrapped.canvas.measureWrapped(text, dmSans(14), 120), 3 * 14);
}

TEST_P(CanvasAtDpi, EmptyTextOrZeroWidthDrawsNothing) {
    Picture p(100, 100, GetParam());
    p.canvas.drawText(u"", {0, 0, 100, 100}, dmSans(14), kBlack, kAlignLeft, true, true, false);
    p.canvas.drawText(u"Text", {0, 0, 0, 100}, dmSans(14), kBlack, kAlignLeft, true, true, false);
    p.canvas.endDraw();
    EXPECT_EQ(p.firstInkedRow(), -1);
}

TEST_P(CanvasAtDpi, AlignsRightAndCentre) {
    float s = GetParam() / 96;
    Picture left(400, 40, GetParam()), right(400, 40, GetParam()), centre(400, 40, GetParam());
    Rect r{0, 0, 300, 40};
    left.canvas.drawText(u"Inbox", r, dmSans(14), kBlack, kAlignLeft, true, true, false);
    right.canvas.drawText(u"Inbox", r, dmSans(14), kBlack, kAlignRight, true, true, false);
    centre.canvas.drawText(u"Inbox", r, dmSans(14), kBlack, kAlignCentre, true, false, false);
    for (Picture* p : {&left, &right, &centre}) p->canvas.endDraw();
    EXPECT_LT(left.inkColumns(0, int(40 * s)).first, int(3 * s));
    EXPECT_GT(right.inkColumns(0, int(40 * s)).second, int(294 * s));
    auto [lo, hi] = centre.inkColumns(0, int(40 * s));
    EXPECT_NEAR((lo + hi) / 2.0, 150 * s, 3 * s);
}

TEST_P(CanvasAtDpi, IconsDrawFromTheTable) {
    float s = GetParam() / 96;
    Picture p(200, 100, GetParam());
    p.canvas.drawIcon("contrast", 0, 0, 48, kBlack, 2, false);        // the filled half shows without fill
    p.canvas.drawIcon("star", 50, 0, 48, kBlack, 2, false);           // outline only
    p.canvas.drawIcon("star-fill", 100, 0, 48, kRed, 2, false);       // filled and outlined
    p.canvas.drawIcon("no-such-icon", 150, 0, 48, kBlack, 2, false);  // nothing
    p.canvas.endDraw();
    EXPECT_TRUE(p.inked(int(30 * s), int(24 * s)));   // right half of the contrast disc
    EXPECT_FALSE(p.inked(int(18 * s), int(24 * s)));  // left half is hollow
    EXPECT_FALSE(p.inked(int(74 * s), int(26 * s)));  // star's centre
    EXPECT_EQ(p.at(int(124 * s), int(26 * s)), 0xFFFF0000u);
    for (int y = 0; y < int(100 * s); ++y)
        for (int x = int(150 * s); x < int(200 * s); ++x) ASSERT_FALSE(p.inked(x, y));
    // Asking again for an unknown name is answered from the cache.
    EXPECT_EQ(p.canvas.iconGeometry("no-such-icon", false), nullptr);
    EXPECT_EQ(p.canvas.iconGeometry("chevron", true), nullptr);  // no fill path
    EXPECT_NE(p.canvas.iconGeometry("contrast", true), nullptr);
}

// Icons are painted from coverage masks made once per size and quarter-pixel phase: they must look as if
// the artwork had been stroked where they stand.
TEST_P(CanvasAtDpi, IconsFromMasksLookAsIfStrokedInPlace) {
    const float s = GetParam() / 96;
    struct {
        const char* name;
        float x, y, size;
        bool fill;
    } cases[] = {{"inbox", 10, 10, 18, false},
                 {"settings", 40.3f, 10.6f, 18, false},
                 {"star", 70.5f, 10.125f, 17, true},
                 {"contrast", 100.7f, 11.9f, 16, false},
                 {"refresh", 130.25f, 10.75f, 16, false}};
    for (const auto& c : cases) {
        Picture p(200, 60, GetParam());
        p.canvas.drawIcon(c.name, c.x, c.y, c.size, kBlack, 2, c.fill);
        p.canvas.drawIcon(c.name, c.x, c.y + 30, c.size, kRed, 2, c.fill);  // the same mask, another colour
        p.canvas.endDraw();
        // The reference: the artwork traced and stroked straight into a picture.
        const int w = int(200 * s), h = int(60 * s);
        cairo_surface_t* ref = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* cr = cairo_create(ref);
        cairo_scale(cr, s, s);
        cairo_translate(cr, c.x, c.y);
        cairo_scale(cr, c.size / 24.0, c.size / 24.0);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        auto trace = [&](const SvgPath* path) {
            cairo_new_path(cr);
            for (const PathFigure& f : path->figures) {
                cairo_move_to(cr, f.start.x, f.start.y);
                for (const PathSegment& g : f.segments) {
                    if (g.cubic)
                        cairo_curve_to(cr, g.c1.x, g.c1.y, g.c2.x, g.c2.y, g.end.x, g.end.y);
                    else
                        cairo_line_to(cr, g.end.x, g.end.y);
                }
                if (f.closed) cairo_close_path(cr);
            }
        };
        if (const SvgPath* stroke = p.canvas.iconGeometry(c.name, false)) {
            if (c.fill) {
                trace(stroke);
                cairo_fill(cr);
            }
            trace(stroke);
            cairo_set_line_width(cr, 2);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            cairo_stroke(cr);
        }
        if (const SvgPath* filled = p.canvas.iconGeometry(c.name, true)) {
            trace(filled);
            cairo_fill(cr);
        }
        cairo_destroy(cr);
        cairo_surface_flush(ref);
        const unsigned char* data = cairo_image_surface_get_data(ref);
        const int stride = cairo_image_surface_get_stride(ref);
        long total = 0, inked = 0;
        int worst = 0;
        for (int y = 0; y < int(30 * s); ++y)
            for (int x = 0; x < w; ++x) {
                const int want = data[y * stride + x * 4 + 3];
                const int got = int(p.at(x, y) >> 24);
                const int red = int(p.at(x, y + int(30 * s)) >> 24);
                ASSERT_EQ(got, red) << c.name << " " << x << "," << y;
                worst = std::max(worst, std::abs(got - want));
                total += std::abs(got - want);
                inked += want > 0;
            }
        cairo_surface_destroy(ref);
        ASSERT_GT(inked, 20) << c.name;
        // Edges move by at most an eighth of a pixel.
        EXPECT_LE(worst, 80) << c.name;
        EXPECT_LE(double(total) / inked, 20) << c.name;
    }
}

TEST_P(CanvasAtDpi, LabelsKeptBetweenFramesStayWithinBounds) {
    Picture p(400, 100, GetParam());
    p.canvas.endDraw();
    // The same label in two widths: two layouts, each ellipsised for its own box.
    const std::u16string label = u"A label that will not fit in the narrow box";
    std::vector<int> ends;
    for (float width : {60.0f, 380.0f, 60.0f}) {
        ASSERT_TRUE(p.canvas.beginDraw());
        p.canvas.clear({1, 1, 1, 0});
        p.canvas.drawText(label, {0, 0, width, 30}, dmSans(14), kBlack, kAlignLeft, true, true, false);
        p.canvas.endDraw();
        ends.push_back(p.inkColumns(0, int(30 * p.scale)).second);
        EXPECT_LE(ends.back(), int(width * p.scale)) << width;
    }
    EXPECT_GT(ends[1], ends[0] + int(150 * p.scale));  // the whole label
    EXPECT_EQ(ends[2], ends[0]);                       // the kept narrow one again
    // Thousands of labels: what is kept stays bounded.
    ASSERT_TRUE(p.canvas.beginDraw());
    for (int i = 0; i < 5000; ++i)
        p.canvas.drawText(u"Row " + std::u16string(1, char16_t(u'a' + i % 26)) + std::u16string(i / 26, u'x'),
                          {0, 40, 300, 20}, dmSans(12), kBlack, kAlignLeft, true, true, false);
    p.canvas.endDraw();
    EXPECT_LE(p.canvas.layoutsKept(), 2048u);
    EXPECT_GT(p.canvas.layoutsKept(), 0u);
}

TEST_P(CanvasAtDpi, DrawsTheLogo) {
    Picture p(200, 100, GetParam());
    p.canvas.drawLogo(10, 10, 80, 1);
    p.canvas.endDraw();
    float s = p.scale;
    // The envelope's body lies in the middle of the picture; nothing left of or below it.
    EXPECT_TRUE(p.inked(int((10 + 55) * s), int((10 + 40) * s)));
    EXPECT_FALSE(p.inked(int(5 * s), int(50 * s)));
    EXPECT_FALSE(p.inked(int(10 + 80 * 1.3555f + 4) * s, int(50 * s)));
}

INSTANTIATE_TEST_SUITE_P(Dpi, CanvasAtDpi, ::testing::Values(96.0f, 192.0f));

TEST(Canvas, CapsAndSpacingWidenTheMeasure) {
    ASSERT_TRUE(Canvas::loadBuiltinFonts());
    Canvas c;
    FontSpec plain = dmSans(13, 600), caps = plain, spaced = plain;
    caps.caps = true;
    spaced.caps = true;
    spaced.letterSpacing = 1.2f;
    std::u16string text = u"Inbox";
    float w0 = c.measureText(text, plain), w1 = c.measureText(text, caps), w2 = c.measureText(text, spaced);
    EXPECT_GT(w1, w0);
    EXPECT_NEAR(w2 - w1, 1.2 * text.size(), 0.05);
    EXPECT_FLOAT_EQ(c.measureWrapped(text, caps, 500), c.measureWrapped(text, plain, 500));
    EXPECT_FLOAT_EQ(c.measureWrapped(text, spaced, 500), c.measureWrapped(text, plain, 500));
    // Trailing spaces count.
    EXPECT_GT(c.measureText(u"Inbox  ", plain), w0);
    EXPECT_EQ(c.measureText(u"", plain), 0);
    // Two specs that differ only in spacing are two formats.
    EXPECT_NE(c.textFormat(caps), c.textFormat(spaced));
    EXPECT_EQ(c.textFormat(caps), c.textFormat(caps));
}

TEST(Canvas, WeightsSelectTheBuiltinFaces) {
    ASSERT_TRUE(Canvas::loadBuiltinFonts());
    Canvas c;
    std::u16string text = u"Kivo mail";
    // Each family's faces measure apart; Space Mono is monospaced.
    float w400 = c.measureText(text, dmSans(20, 400)), w500 = c.measureText(text, dmSans(20, 500));
    float w600 = c.measureText(text, dmSans(20, 600)), w700 = c.measureText(text, dmSans(20, 700));
    EXPECT_LT(w400, w500);
    EXPECT_LT(w500, w600);
    EXPECT_LT(w600, w700);
    FontSpec oswald = dmSans(20, 500), mono = dmSans(20, 400);
    oswald.family = u"Oswald";
    mono.family = u"Space Mono";
    EXPECT_LT(c.measureText(text, oswald), c.measureText(text, dmSans(20, 500)));
    EXPECT_FLOAT_EQ(c.measureText(u"iiii", mono), c.measureText(u"WWWW", mono));
}

// Letters the built-in faces lack (a name in Cyrillic) come from a fallback family in a face no heavier
// than asked: a semibold name is not drawn bold beside semibold Latin text (the system's fallback here
// has regular and bold faces only, and its bold is wider). The built-in faces stay as they were.
TEST(Canvas, FallbackFacesAreNoHeavierThanAsked) {
    ASSERT_TRUE(Canvas::loadBuiltinFonts());
    Canvas c;
    const std::u16string name = u"\u0418\u0432\u0430\u043d \u041f\u0435\u0442\u0440\u043e\u0432";
    const float regular = c.measureText(name, dmSans(20, 400)),
                semibold = c.measureText(name, dmSans(20, 600));
    const float bold = c.measureText(name, dmSans(20, 700));
    EXPECT_GT(bold, regular);
    EXPECT_LT(semibold, bold);
    EXPECT_LT(c.measureText(u"Kivo mail", dmSans(20, 500)), c.measureText(u"Kivo mail", dmSans(20, 600)));
}

}  // namespace
}  // namespace kivo
