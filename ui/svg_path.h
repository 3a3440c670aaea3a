#pragma once
// Icon outlines: the subset of SVG path data the icon table uses (M L H V C S Q A Z, absolute and
// relative), parsed into figures of lines and cubic Beziers in the icon's 24-unit box. Coordinates are
// doubles all the way, so relative steps add up without drift (a half arc stays a half arc).

#include <string_view>
#include <vector>

namespace kivo {

struct PathPoint {
    double x = 0;
    double y = 0;
};

struct PathSegment {
    bool cubic = false;  // else a line to `end`
    PathPoint c1;
    PathPoint c2;
    PathPoint end;
};

struct PathFigure {
    PathPoint start;
    std::vector<PathSegment> segments;
    bool filled = false;  // the figure is meant to be filled
    bool closed = false;
};

struct SvgPath {
    std::vector<PathFigure> figures;
};

// Parses until the end or the first thing it cannot read; what came before stays. Figures of a `filled`
// path start filled and end closed; those of a stroke path end open unless closed by Z.
SvgPath parseSvgPath(std::string_view data, bool filled);

// Reads one number at `pos` (separators first); on failure `pos` is unchanged and the result false.
bool readSvgNumber(std::string_view data, size_t& pos, double& out);

// Appends the arc from `start` to `end` as cubic Beziers (or a line when a radius is about 0).
void arcToBeziers(PathFigure& figure, PathPoint start, double rx, double ry, double rotationDegrees,
                  bool largeArc, bool sweep, PathPoint end);

}  // namespace kivo
