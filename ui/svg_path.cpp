/*
 * Turns the text of an SVG path into figures of absolute points, holding only lines and cubic
 * curves. The parser walks the text with one position that the number and flag readers advance,
 * and keeps the pen position, the subpath's start and the last control point between commands.
 * Each drawing command appends to the builder's open figure, which is started on demand. Quadratic
 * curves and arcs are converted to cubics on the way, so users of the result need to handle just
 * two kinds of segment.
 */
#include "ui/svg_path.h"

#include "core/ascii.h"

#include <charconv>
#include <cmath>

namespace kivo {

namespace {

bool isSeparator(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ',';
}

void skipSeparators(std::string_view d, size_t& pos) {
    while (pos < d.size() && isSeparator(d[pos])) ++pos;
}

// A flag is exactly one character, so packed data works: in "011" this reads 0, then 1, and leaves
// the last 1 for the next number. readSvgNumber would take all three digits at once.
bool readFlag(std::string_view d, size_t& pos, bool& out) {
    skipSeparators(d, pos);
    if (pos >= d.size() || (d[pos] != '0' && d[pos] != '1')) return false;
    out = d[pos] == '1';
    ++pos;
    return true;
}

// At most one figure is open, and it is the last in the list. `filled` has no default and must be
// set before the first figure begins.
struct Builder {
    SvgPath path;
    bool filled;
    bool open = false;

    void begin(PathPoint p) {
        // A new figure ends the one before it, which counts as closed only in a filled path.
        end(filled);
        PathFigure f;
        f.start = p;
        f.filled = filled;
        path.figures.push_back(f);
        open = true;
    }
    void end(bool closed) {
        // Without an open figure this does nothing, so the parser's final call cannot undo the
        // closed mark that Z has set.
        if (!open) return;
        path.figures.back().closed = closed;
        open = false;
    }
    // Drawing on after Z without a new M opens another figure at the current point. The reference
    // holds only until the next figure is added, since that may move the vector's contents.
    PathFigure& figure(PathPoint current) {
        if (!open) begin(current);
        return path.figures.back();
    }
};

}  // namespace

bool readSvgNumber(std::string_view d, size_t& pos, double& out) {
    // Work is done on a copy of the position, which is what leaves `pos` alone on failure.
    size_t p = pos;
    skipSeparators(d, p);
    size_t begin = p;
    if (p < d.size() && (d[p] == '+' || d[p] == '-')) ++p;
    bool digits = false, point = false;
    while (p < d.size()) {
        if (isAsciiDigit(d[p])) {
            digits = true;
        } else if (d[p] == '.' && !point) {
            point = true;
        } else {
            break;
        }
        ++p;
    }
    if (!digits) return false;
    size_t numberEnd = p;
    if (p < d.size() && (d[p] == 'e' || d[p] == 'E')) {
        size_t e = p + 1;
        if (e < d.size() && (d[e] == '+' || d[e] == '-')) ++e;
        bool exponent = e < d.size() && isAsciiDigit(d[e]);
        while (e < d.size() && isAsciiDigit(d[e])) ++e;
        // An exponent without digits is passed over; the number itself ends before it.
        p = e;
        if (exponent) numberEnd = e;
    }
    // Never strtod: GTK switches the process to the user's locale, where "1.5" may read as 1.
    if (d[begin] == '+') ++begin;
    // from_chars accepts no leading plus, hence the step past it. It leaves the value untouched
    // when the result is out of range, so such a number reads as 0.
    double value = 0;
    std::from_chars(d.data() + begin, d.data() + numberEnd, value);
    out = value;
    pos = p;
    return true;
}

// Finds the ellipse's centre and the two end angles, then cuts the sweep into pieces of at most a
// quarter turn. For example, from (0,0) to (10,0) with radii 5 and `sweep` set, the centre is
// (5,0), the angle runs from pi to 2 pi, and two curves meet at (5,-5).
void arcToBeziers(PathFigure& figure, PathPoint start, double rxIn, double ryIn, double rotationDegrees,
                  bool largeArc, bool sweep, PathPoint end) {
    // This also keeps the divisions by the radii below from meeting zero.
    if (std::fabs(rxIn) < 0.000001 || std::fabs(ryIn) < 0.000001) {
        figure.segments.push_back({false, {}, {}, end});
        return;
    }
    const double pi = 3.14159265358979323846;
    double rx = std::fabs(rxIn), ry = std::fabs(ryIn);
    double phi = rotationDegrees * pi / 180.0;
    double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    double dx = (start.x - end.x) / 2.0, dy = (start.y - end.y) / 2.0;
    double x1p = cosPhi * dx + sinPhi * dy;
    double y1p = -sinPhi * dx + cosPhi * dy;
    double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
    // Radii too small to span both ends grow in proportion until they just do: radius 1 with ends
    // 4 apart gives lambda 4, so the radius becomes 2.
    if (lambda > 1) {
        double s = std::sqrt(lambda);
        rx *= s;
        ry *= s;
    }
    double num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
    double den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
    // After such scaling the numerator is about 0 and rounding can push it below; the centre is
    // then the midpoint, and no root of a negative is taken.
    double factor = (den == 0 || num <= 0) ? 0 : std::sqrt(num / den);
    // Two ellipses pass through both ends; the flags choose between their centres by the sign.
    if (largeArc == sweep) factor = -factor;
    double cxp = factor * rx * y1p / ry;
    double cyp = -factor * ry * x1p / rx;
    double cx = cosPhi * cxp - sinPhi * cyp + (start.x + end.x) / 2.0;
    double cy = sinPhi * cxp + cosPhi * cyp + (start.y + end.y) / 2.0;
    double theta1 = std::atan2((y1p - cyp) / ry, (x1p - cxp) / rx);
    double theta2 = std::atan2((-y1p - cyp) / ry, (-x1p - cxp) / rx);
    double delta = theta2 - theta1;
    // Both angles come from atan2, so one full turn is enough to give the difference the direction
    // asked for.
    if (sweep && delta < 0) delta += 2 * pi;
    if (!sweep && delta > 0) delta -= 2 * pi;
    // The small subtraction stops rounding from splitting an exact quarter turn in two; the
    // minimum of 1 keeps the step's division valid.
    int n = std::max(1, static_cast<int>(std::ceil(std::fabs(delta) / (pi / 2) - 0.000000001)));
    double step = delta / n;
    // The handle length for a piece of this angle on the unit circle, about 0.5523 for a quarter
    // turn.
    double k = 4.0 / 3.0 * std::tan(step / 4);
    auto point = [&](double ex, double ey) {
        return PathPoint{cosPhi * ex - sinPhi * ey + cx, sinPhi * ex + cosPhi * ey + cy};
    };
    double t = theta1;
    for (int i = 0; i < n; ++i) {
        double t2 = t + step;
        double c1 = std::cos(t), s1 = std::sin(t), c2 = std::cos(t2), s2 = std::sin(t2);
        PathSegment seg;
        seg.cubic = true;
        seg.c1 = point(rx * (c1 - k * s1), ry * (s1 + k * c1));
        seg.c2 = point(rx * (c2 + k * s2), ry * (s2 - k * c2));
        // The last piece takes the given end itself, so rounding leaves no gap before the next
        // segment.
        seg.end = i == n - 1 ? end : point(rx * c2, ry * s2);
        figure.segments.push_back(seg);
        t = t2;
    }
}

SvgPath parseSvgPath(std::string_view d, bool filled) {
    Builder b;
    b.filled = filled;
    PathPoint cur, subpathStart, lastControl;
    // Zero means no command is in force: numbers at the very start or straight after Z end the
    // parsing.
    char command = 0;
    char previous = 0;
    size_t pos = 0;
    for (;;) {
        skipSeparators(d, pos);
        if (pos >= d.size()) break;
        char c = d[pos];
        if (isAsciiAlpha(c)) {
            ++pos;
            if (c == 'Z' || c == 'z') {
                b.end(true);
                // The pen returns to the subpath's start, and a relative command after Z counts
                // from there.
                cur = subpathStart;
                previous = c;
                command = 0;
                continue;
            }
            command = c;
        } else {
            // A number repeats the command; M and m continue as lines.
            if (command == 0) break;
            // So "m1 1 2 0" moves to (1,1) and then draws a line to (3,1).
            if (command == 'M') command = 'L';
            if (command == 'm') command = 'l';
        }
        bool relative = isAsciiLower(command);
        char upper = asciiUpper(command);
        // The offset is taken once per command, so all points of a relative curve count from where
        // the curve starts, not from one another.
        double ox = relative ? cur.x : 0, oy = relative ? cur.y : 0;
        double v[6];
        auto numbers = [&](int n) {
            for (int i = 0; i < n; ++i)
                if (!readSvgNumber(d, pos, v[i])) return false;
            return true;
        };
        bool ok = true;
        switch (upper) {
            case 'M':
                // This break leaves only the switch; the check of `ok` after it ends the loop,
                // before anything of the incomplete command is added.
                if (!(ok = numbers(2))) break;
                cur = {v[0] + ox, v[1] + oy};
                subpathStart = cur;
                b.begin(cur);
                break;
            case 'L':
                if (!(ok = numbers(2))) break;
                b.figure(cur).segments.push_back({false, {}, {}, {v[0] + ox, v[1] + oy}});
                cur = {v[0] + ox, v[1] + oy};
                break;
            case 'H':
                if (!(ok = numbers(1))) break;
                b.figure(cur).segments.push_back({false, {}, {}, {v[0] + ox, cur.y}});
                cur.x = v[0] + ox;
                break;
            case 'V':
                if (!(ok = numbers(1))) break;
                b.figure(cur).segments.push_back({false, {}, {}, {cur.x, v[0] + oy}});
                cur.y = v[0] + oy;
                break;
            case 'C': {
                if (!(ok = numbers(6))) break;
                PathSegment s{true, {v[0] + ox, v[1] + oy}, {v[2] + ox, v[3] + oy}, {v[4] + ox, v[5] + oy}};
                b.figure(cur).segments.push_back(s);
                lastControl = s.c2;
                cur = s.end;
                break;
            }
            case 'S': {
                if (!(ok = numbers(4))) break;
                bool smooth = previous == 'C' || previous == 'c' || previous == 'S' || previous == 's';
                // The last control point is mirrored through the pen: at (10,0) with (8,4) before,
                // the new one is (12,-4). After any command but C or S the stored point is out of
                // date, so the pen position is used.
                PathPoint c1 = smooth ? PathPoint{2 * cur.x - lastControl.x, 2 * cur.y - lastControl.y} : cur;
                PathSegment s{true, c1, {v[0] + ox, v[1] + oy}, {v[2] + ox, v[3] + oy}};
                b.figure(cur).segments.push_back(s);
                lastControl = s.c2;
                cur = s.end;
                break;
            }
            case 'Q': {
                if (!(ok = numbers(4))) break;
                // From (0,0) with control (3,6) and end (6,0), the cubic's controls become (2,4)
                // and (4,4).
                PathPoint q{v[0] + ox, v[1] + oy}, e{v[2] + ox, v[3] + oy};
                // The quadratic as the cubic with the same curve.
                PathSegment s{true,
                              {cur.x + 2.0 / 3 * (q.x - cur.x), cur.y + 2.0 / 3 * (q.y - cur.y)},
                              {e.x + 2.0 / 3 * (q.x - e.x), e.y + 2.0 / 3 * (q.y - e.y)},
                              e};
                b.figure(cur).segments.push_back(s);
                cur = e;
                break;
            }
            case 'A': {
                double rx, ry, rot, ex, ey;
                bool large, sweepFlag;
                ok = readSvgNumber(d, pos, rx) && readSvgNumber(d, pos, ry) && readSvgNumber(d, pos, rot) &&
                     readFlag(d, pos, large) && readFlag(d, pos, sweepFlag) && readSvgNumber(d, pos, ex) &&
                     readSvgNumber(d, pos, ey);
                if (!ok) break;
                PathPoint e{ex + ox, ey + oy};
                PathFigure& f = b.figure(cur);
                // An arc that ends where it starts adds no segment, though its figure has been
                // opened.
                if (std::fabs(e.x - cur.x) > 0.0001 || std::fabs(e.y - cur.y) > 0.0001)
                    arcToBeziers(f, cur, rx, ry, rot, large, sweepFlag, e);
                cur = e;
                break;
            }
            default:
                ok = false;
                break;
        }
        if (!ok) break;
        previous = command;
    }
    b.end(filled);
    // A member is not moved on return by itself; without the move the figures would be copied.
    return std::move(b.path);
}

}  // namespace kivo
