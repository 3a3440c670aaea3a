#include "ui/svg_path.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/scoped_locale.h"
#include "ui/icons.h"

namespace kivo {
namespace {

struct Fig {
    float sx, sy;
    std::vector<std::pair<float, float>> ends;  // segment end points
    bool closed;
    bool filled;
};

struct Case {
    const char* path;
    bool filled;
    std::vector<Fig> figures;
};

TEST(SvgPath, ParsesTheTable) {
    const Case cases[] = {
        // Chevron: one open figure of two lines.
        {"m6 9 6 6 6-6", false, {{6, 9, {{12, 15}, {18, 9}}, false, false}}},
        // x: two open figures of one line each.
        {"M18 6 6 18M6 6l12 12", false, {{18, 6, {{6, 18}}, false, false}, {6, 6, {{18, 18}}, false, false}}},
        // check: the numbers after M are a line.
        {"M20 6 9 17l-5-5", false, {{20, 6, {{9, 17}, {4, 12}}, false, false}}},
        // Parsing stops at T; what came before stays.
        {"M1 1L2 2T3 3L4 4", false, {{1, 1, {{2, 2}}, false, false}}},
        {"M1 1L2 2t3 3", false, {{1, 1, {{2, 2}}, false, false}}},
        // H and V, absolute and relative.
        {"M1 1H5V4h-2v-1", false, {{1, 1, {{5, 1}, {5, 4}, {3, 4}, {3, 3}}, false, false}}},
        // Z closes, also a stroke path; the next command starts a new figure at the subpath start.
        {"M2 2L4 2L4 4ZL0 0", false, {{2, 2, {{4, 2}, {4, 4}}, true, false}, {2, 2, {{0, 0}}, false, false}}},
        // A filled path's figures start filled and end closed.
        {"M0 0L1 1", true, {{0, 0, {{1, 1}}, true, true}}},
        // An arc to its own start adds nothing; a radius of 0 is a line.
        {"M5 5A2 2 0 0 1 5 5", false, {{5, 5, {}, false, false}}},
        {"M0 0A0 2 0 0 1 10 0", false, {{0, 0, {{10, 0}}, false, false}}},
        // A number before any command, or right after Z, ends parsing.
        {"5 5 L1 1", false, {}},
        {"M0 0L1 1Z 2 2", false, {{0, 0, {{1, 1}}, true, false}}},
        // A missing number or a bad flag ends parsing.
        {"M0 0L1", false, {{0, 0, {}, false, false}}},
        {"M0 0A5 5 0 2 1 10 0", false, {{0, 0, {}, false, false}}},
        // Numbers that touch: 6-6, 1.2.4, exponents, signs.
        {"M0 0L1.2.4", false, {{0, 0, {{1.2f, 0.4f}}, false, false}}},
        {"M0 0L1e1-.5", false, {{0, 0, {{10, -0.5f}}, false, false}}},
        {"M0,0,L+3,,4", false, {{0, 0, {{3, 4}}, false, false}}},
        // An exponent letter without digits is passed over.
        {"M0 0L2e 3E+", false, {{0, 0, {{2, 3}}, false, false}}},
    };
    for (const Case& c : cases) {
        SvgPath p = parseSvgPath(c.path, c.filled);
        ASSERT_EQ(p.figures.size(), c.figures.size()) << c.path;
        for (size_t i = 0; i < c.figures.size(); ++i) {
            const PathFigure& f = p.figures[i];
            const Fig& e = c.figures[i];
            EXPECT_FLOAT_EQ(f.start.x, e.sx) << c.path;
            EXPECT_FLOAT_EQ(f.start.y, e.sy) << c.path;
            EXPECT_EQ(f.closed, e.closed) << c.path;
            EXPECT_EQ(f.filled, e.filled) << c.path;
            ASSERT_EQ(f.segments.size(), e.ends.size()) << c.path;
            for (size_t k = 0; k < e.ends.size(); ++k) {
                EXPECT_NEAR(f.segments[k].end.x, e.ends[k].first, 1e-4) << c.path;
                EXPECT_NEAR(f.segments[k].end.y, e.ends[k].second, 1e-4) << c.path;
            }
        }
    }
}

void expectNumbersRead() {
    struct N {
        const char* text;
        double value;
        size_t end;
    } table[] = {{"5.0", 5, 3}, {".8", 0.8, 2}, {"-2.4", -2.4, 4}, {"1e2", 100, 3},  {"-.5", -0.5, 3},
                 {"1e", 1, 2},  {"2e+", 2, 3},  {" ,7", 7, 3},     {"1.2.4", 1.2, 3}};
    for (const N& n : table) {
        size_t pos = 0;
        double v = 0;
        ASSERT_TRUE(readSvgNumber(n.text, pos, v)) << n.text;
        EXPECT_DOUBLE_EQ(v, n.value) << n.text;
        EXPECT_EQ(pos, n.end) << n.text;
    }
    for (const char* bad : {"", "-", ".", "e5", "+.e"}) {
        size_t pos = 0;
        double v = 0;
        EXPECT_FALSE(readSvgNumber(bad, pos, v)) << bad;
        EXPECT_EQ(pos, 0u) << bad;
    }
}

TEST(SvgPath, ReadsNumbers) {
    expectNumbersRead();
}

// GTK switches the process to the user's locale; a decimal comma there must not cut "1.2" to 1.
TEST(SvgPath, ReadsNumbersInAnyLocale) {
    for (const char* name : test::kHostileLocales) {
        SCOPED_TRACE(name);
        test::ScopedLocale locale(name);
        ASSERT_TRUE(locale.ok()) << "locale " << name << " is missing (package locales-all)";
        expectNumbersRead();
    }
}

TEST(SvgPath, CurvesAndArcs) {
    // S reflects the previous control point after C, and uses the current point otherwise.
    SvgPath s = parseSvgPath("M0 0C1 1 2 2 3 3S5 5 6 6", false);
    ASSERT_EQ(s.figures[0].segments.size(), 2u);
    EXPECT_FLOAT_EQ(s.figures[0].segments[1].c1.x, 4);
    EXPECT_FLOAT_EQ(s.figures[0].segments[1].c1.y, 4);
    SvgPath s2 = parseSvgPath("M0 0L1 0S1 1 2 2", false);
    EXPECT_FLOAT_EQ(s2.figures[0].segments[1].c1.x, 1);
    EXPECT_FLOAT_EQ(s2.figures[0].segments[1].c1.y, 0);

    // A quadratic becomes the cubic of the same curve.
    SvgPath q = parseSvgPath("M0 0Q3 3 6 0", false);
    ASSERT_TRUE(q.figures[0].segments[0].cubic);
    EXPECT_FLOAT_EQ(q.figures[0].segments[0].c1.x, 2);
    EXPECT_FLOAT_EQ(q.figures[0].segments[0].c1.y, 2);
    EXPECT_FLOAT_EQ(q.figures[0].segments[0].c2.x, 4);

    // A circle of two half arcs, flags written together with the end point.
    SvgPath c = parseSvgPath("M10.8 5.0a1.2 1.2 0 1 0 2.4 0a1.2 1.2 0 1 0 -2.4 0z", false);
    ASSERT_EQ(c.figures.size(), 1u);
    EXPECT_TRUE(c.figures[0].closed);
    // Each half arc is two quarter pieces: the relative steps add up exactly to a half turn.
    ASSERT_EQ(c.figures[0].segments.size(), 4u);
    EXPECT_NEAR(c.figures[0].segments.back().end.x, 10.8, 1e-4);
    EXPECT_NEAR(c.figures[0].segments.back().end.y, 5.0, 1e-4);
    // The midpoint of the first quarter lies on the circle.
    const PathSegment& a = c.figures[0].segments[0];
    float mx = 0.125f * 10.8f + 0.375f * a.c1.x + 0.375f * a.c2.x + 0.125f * a.end.x;
    float my = 0.125f * 5.0f + 0.375f * a.c1.y + 0.375f * a.c2.y + 0.125f * a.end.y;
    EXPECT_NEAR(std::hypot(mx - 12, my - 5), 1.2, 1e-3);

    // So are the three dots of the "more" icon, each two relative half arcs.
    SvgPath more = parseSvgPath(findIcon("more", 4)->stroke, false);
    ASSERT_EQ(more.figures.size(), 3u);
    for (const PathFigure& f : more.figures) EXPECT_EQ(f.segments.size(), 4u);

    SvgPath compact = parseSvgPath("M0 0a5 5 0 0110 0", false);
    ASSERT_EQ(compact.figures[0].segments.size(), 2u);
    EXPECT_NEAR(compact.figures[0].segments.back().end.x, 10, 1e-5);
}

TEST(SvgPath, EveryIconHasArtwork) {
    for (const IconRow& row : kIcons) {
        SvgPath p = parseSvgPath(row.stroke, false);
        ASSERT_FALSE(p.figures.empty()) << row.name;
        size_t segments = 0;
        for (const PathFigure& f : p.figures) {
            segments += f.segments.size();
            for (const PathSegment& s : f.segments) {
                EXPECT_TRUE(s.end.x >= -0.5f && s.end.x <= 24.5f && s.end.y >= -0.5f && s.end.y <= 24.5f)
                    << row.name;
            }
        }
        EXPECT_GT(segments, 0u) << row.name;
        EXPECT_EQ(row.fill != nullptr, std::string(row.name) == "contrast") << row.name;
    }
    EXPECT_NE(findIcon("repeat", 6), nullptr);
    EXPECT_EQ(findIcon("star-fill", 9), nullptr);
    EXPECT_EQ(findIcon("sta", 3), nullptr);
}

}  // namespace
}  // namespace kivo
