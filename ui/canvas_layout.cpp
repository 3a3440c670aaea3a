#include "ui/canvas_layout.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/text/text_classes.h"
#include "ui/wide_text.h"

namespace kivo {

namespace {

// UTF-8 length of the character that starts at a UTF-16 position, as toUtf8 writes it (a lone surrogate
// becomes U+FFFD), and the number of units it takes.
int utf8Units(std::u16string_view t, std::size_t i, int& bytes) {
    char16_t u = t[i];
    if (isHighSurrogate(u) && i + 1 < t.size() && isLowSurrogate(t[i + 1])) {
        bytes = 4;
        return 2;
    }
    bytes = u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
    return 1;
}

float dips(int pangoUnits) {
    return static_cast<float>(pangoUnits) / PANGO_SCALE;
}
int pango(float dip) {
    return static_cast<int>(std::lround(dip * PANGO_SCALE));
}

}  // namespace

CanvasLayout::CanvasLayout(Canvas& canvas, std::u16string_view text, const FontSpec& font, float wrapWidth,
                           bool styled) {
    bytes.reserve(text.size() + 1);
    std::uint32_t offset = 0;
    for (std::size_t i = 0; i < text.size();) {
        int b = 0;
        int units = utf8Units(text, i, b);
        for (int k = 0; k < units; ++k) bytes.push_back(offset);  // inside a pair: the pair's start
        offset += b;
        i += units;
    }
    bytes.push_back(offset);
    stops.assign(bytes.size(), false);
    stops.front() = true;
    stops.back() = true;

    layout = canvas.layoutFor(text, font, styled);
    if (!layout) return;
    if (wrapWidth >= 0) {
        pango_layout_set_width(layout, pango(std::max(wrapWidth, 0.0f)));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    logicalWidth = dips(logical.width);
    logicalHeight = dips(logical.height);

    // Caret stops: the shaper's log attributes come one per character.
    int count = 0;
    const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(layout, &count);
    std::size_t pos = 0;
    for (int c = 0; c < count && pos < stops.size(); ++c) {
        stops[pos] = attrs[c].is_cursor_position || pos == 0 || pos + 1 == stops.size();
        if (pos >= text.size()) break;
        int b = 0;
        pos += utf8Units(text, pos, b);
    }

    PangoLayoutIter* it = pango_layout_get_iter(layout);
    do {
        PangoLayoutLine* l = pango_layout_iter_get_line_readonly(it);
        PangoRectangle box;
        PangoRectangle ink;
        pango_layout_iter_get_line_extents(it, &ink, &box);
        if (ink.width > 0 && ink.height > 0) {
            // Where the line has ink: the part of the picture worth drawing.
            int top = std::min(ink.y, box.y), bottom = std::max(ink.y + ink.height, box.y + box.height);
            inkLines.push_back({{dips(ink.x), dips(top), dips(ink.width), dips(bottom - top)},
                                dips(box.x),
                                dips(pango_layout_iter_get_baseline(it)),
                                static_cast<int>(lines.size())});
        }
        LineSpan s;
        s.start = posOf(static_cast<std::size_t>(l->start_index));
        s.length = posOf(static_cast<std::size_t>(l->start_index + l->length)) - s.start;
        s.top = dips(box.y);
        s.height = dips(box.height);
        lines.push_back(s);
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
}

CanvasLayout::~CanvasLayout() {
    releasePicture();
    if (layout) g_object_unref(layout);
}

void CanvasLayout::releasePicture() const {
    if (picture) cairo_surface_destroy(picture);
    picture = nullptr;
}

std::size_t CanvasLayout::posOf(std::size_t byte) const {
    auto it = std::lower_bound(bytes.begin(), bytes.end(), static_cast<std::uint32_t>(byte));
    if (it == bytes.end()) return bytes.size() - 1;
    return static_cast<std::size_t>(it - bytes.begin());
}

CaretBox CanvasLayout::caret(std::size_t pos) const {
    CaretBox c;
    if (!layout) return c;
    if (pos == caretPos) return caretBox;
    PangoRectangle strong;
    pango_layout_get_cursor_pos(layout, static_cast<int>(byteOf(stopAtOrBefore(pos))), &strong, nullptr);
    c.x = dips(strong.x);
    c.y = dips(strong.y);
    c.height = dips(strong.height);
    caretPos = pos;
    caretBox = c;
    return c;
}

float CanvasLayout::lineX(std::size_t pos, bool trailing) const {
    int x = 0;
    pango_layout_index_to_line_x(layout, static_cast<int>(byteOf(pos)), trailing ? 1 : 0, nullptr, &x);
    return dips(x);
}

std::size_t CanvasLayout::hitTest(float x, float y) const {
    if (!layout || length() == 0) return 0;
    int index = 0, trailing = 0;
    pango_layout_xy_to_index(layout, pango(x), pango(y), &index, &trailing);
    std::size_t lead = stopAtOrBefore(posOf(static_cast<std::size_t>(index)));
    if (lead >= length()) return length();
    // The two edges of the cluster under the point, measured on its own line: the nearer one wins.
    float xLead = lineX(lead, false);
    float xTrail = lineX(lead, true);
    return std::fabs(x - xLead) <= std::fabs(x - xTrail) ? lead : nextStop(lead);
}

std::size_t CanvasLayout::nextStop(std::size_t pos) const {
    std::size_t n = length();
    if (pos >= n) return n;
    for (++pos; pos < n && !stops[pos]; ++pos) {
    }
    return pos;
}

std::size_t CanvasLayout::previousStop(std::size_t pos) const {
    if (pos == 0) return 0;
    pos = std::min(pos, length());
    for (--pos; pos > 0 && !stops[pos]; --pos) {
    }
    return pos;
}

std::size_t CanvasLayout::stopAtOrBefore(std::size_t pos) const {
    std::size_t n = length();
    if (pos >= n) return n;
    while (pos > 0 && !stops[pos]) --pos;
    return pos;
}

int CanvasLayout::lineAt(std::size_t pos) const {
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].start + lines[i].length > pos) return static_cast<int>(i);
    return lines.empty() ? 0 : static_cast<int>(lines.size()) - 1;
}

void CanvasLayout::rangeBoxes(std::size_t from, std::size_t to, bool withBreak,
                              std::vector<Rect>& out) const {
    if (!layout) return;
    std::size_t n = length();
    to = std::min(to, n);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const LineSpan& l = lines[i];
        std::size_t a = std::max(from, l.start), b = std::min(to, l.start + l.length);
        if (a < b) {
            PangoLayoutLine* pl = pango_layout_get_line_readonly(layout, static_cast<int>(i));
            int* ranges = nullptr;
            int count = 0;
            pango_layout_line_get_x_ranges(pl, static_cast<int>(byteOf(a)), static_cast<int>(byteOf(b)),
                                           &ranges, &count);
            for (int k = 0; k < count; ++k)
                out.push_back(
                    {dips(ranges[2 * k]), l.top, dips(ranges[2 * k + 1] - ranges[2 * k]), l.height});
            g_free(ranges);
        } else if (i + 1 == lines.size() && withBreak && from <= n) {
            // Only the break after the text is selected on this line: a box of no width at its end.
            out.push_back({caret(n).x, l.top, 0, l.height});
        }
    }
}

void CanvasLayout::draw(Canvas& canvas, float x, float y, Color c, float bandTop, float bandBottom) const {
    if (canvas.listedUnlike()) return;
    if (!layout || !canvas.target || length() == 0) return;
    // The lines with ink in the band: all of them, some, or none.
    std::size_t meeting = 0;
    for (const InkLine& l : inkLines)
        if (l.box.y + l.box.height > bandTop && l.box.y < bandBottom) ++meeting;
    if (meeting == 0) return;
    const bool whole = meeting == inkLines.size();
    auto inBand = [&](const InkLine& l) {
        return whole || (l.box.y + l.box.height > bandTop && l.box.y < bandBottom);
    };
    // Lines straight onto the target, the layout's top-left at the context's origin.
    auto showLines = [&](cairo_t* cr) {
        if (whole) {
            cairo_move_to(cr, 0, 0);
            pango_cairo_show_layout(cr, layout);
            return;
        }
        for (const InkLine& l : inkLines)
            if (inBand(l)) {
                cairo_move_to(cr, l.x, l.baseline);
                pango_cairo_show_layout_line(cr, pango_layout_get_line_readonly(layout, l.line));
            }
    };
    cairo_t* cr = canvas.target;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // Pictures only under a plain scale, and of a sensible size (a very long single line is drawn directly).
    double scale = m.xx;
    bool plain = m.xy == 0 && m.yx == 0 && m.xx == m.yy && scale > 0;
    double area = logicalWidth * scale * logicalHeight * scale;
    if (plain && logicalWidth * scale < 8192 && logicalHeight * scale < 8192 && area < (1 << 22)) {
        double dx = x, dy = y;
        cairo_user_to_device(cr, &dx, &dy);
        const double ox = std::round(dx), oy = std::round(dy);
        // And only into pixels in memory: a window's surface on the X server keeps the glyphs itself, while
        // a picture would be sent to it at every draw.
        const bool inMemory = cairo_surface_get_type(cairo_get_target(cr)) == CAIRO_SURFACE_TYPE_IMAGE;
        if (!inMemory || (!picture && !drawnBefore)) {
            // The first draw goes straight onto the target, where a picture would put the text: a layout
            // drawn once (a paragraph being typed in is laid out anew at every keystroke) never pays for one.
            drawnBefore = true;
            cairo_save(cr);
            cairo_identity_matrix(cr);
            cairo_translate(cr, ox, oy);
            cairo_scale(cr, scale, scale);
            canvas.setColor(c);
            showLines(cr);
            cairo_restore(cr);
            return;
        }
        bool sameColor =
            pictureColor.r == c.r && pictureColor.g == c.g && pictureColor.b == c.b && pictureColor.a == c.a;
        if (!picture || pictureScale != scale || !sameColor) {
            releasePicture();
            PangoRectangle ink, logical;
            pango_layout_get_extents(layout, &ink, &logical);
            double x0 = std::min(ink.x, logical.x), y0 = std::min(ink.y, logical.y);
            double x1 = std::max(ink.x + ink.width, logical.x + logical.width);
            double y1 = std::max(ink.y + ink.height, logical.y + logical.height);
            pictureX = static_cast<int>(std::floor(x0 / PANGO_SCALE * scale)) - 1;
            pictureY = static_cast<int>(std::floor(y0 / PANGO_SCALE * scale)) - 1;
            int w = static_cast<int>(std::ceil(x1 / PANGO_SCALE * scale)) - pictureX + 1;
            int h = static_cast<int>(std::ceil(y1 / PANGO_SCALE * scale)) - pictureY + 1;
            picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(w, 1), std::max(h, 1));
            cairo_t* pc = cairo_create(picture);
            cairo_translate(pc, -pictureX, -pictureY);
            cairo_scale(pc, scale, scale);
            cairo_set_source_rgba(pc, c.r, c.g, c.b, c.a);
            pango_cairo_show_layout(pc, layout);
            cairo_destroy(pc);
            cairo_surface_flush(picture);
            pictureScale = scale;
            pictureColor = c;
        }
        cairo_save(cr);
        cairo_identity_matrix(cr);
        // Only the lines' inked boxes are composited, on whole pixels: empty lines and the space after
        // short ones cost nothing.
        cairo_new_path(cr);
        for (const InkLine& l : inkLines) {
            if (!inBand(l)) continue;
            const Rect& b = l.box;
            double x0 = ox + std::floor(b.x * scale) - 1, y0 = oy + std::floor(b.y * scale) - 1;
            double x1 = ox + std::ceil((b.x + b.width) * scale) + 1;
            double y1 = oy + std::ceil((b.y + b.height) * scale) + 1;
            cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
        }
        cairo_set_source_surface(cr, picture, ox + pictureX, oy + pictureY);
        cairo_fill(cr);
        cairo_restore(cr);
        return;
    }
    cairo_save(cr);
    canvas.setColor(c);
    cairo_translate(cr, x, y);
    showLines(cr);
    cairo_restore(cr);
}

namespace {

// Caret stops of text[from, to) as the shaper finds them, by UTF-16 position relative to `from`.
std::vector<bool> stopsOf(std::u16string_view text, std::size_t from, std::size_t to) {
    std::u16string_view part = text.substr(from, to - from);
    std::string utf8 = toUtf8(part);
    std::vector<bool> out(part.size() + 1, false);
    glong chars = g_utf8_strlen(utf8.data(), static_cast<gssize>(utf8.size()));
    std::vector<PangoLogAttr> attrs(static_cast<std::size_t>(chars) + 1);
    pango_get_log_attrs(utf8.data(), static_cast<int>(utf8.size()), -1, pango_language_from_string("en"),
                        attrs.data(), static_cast<int>(attrs.size()));
    std::size_t pos = 0;
    for (std::size_t c = 0; c < attrs.size() && pos <= part.size(); ++c) {
        out[pos] = attrs[c].is_cursor_position;
        if (pos == part.size()) break;
        int b = 0;
        pos += utf8Units(part, pos, b);
    }
    out.front() = true;
    out.back() = true;
    return out;
}

// A position that surely lies between two clusters, for starting or ending an analysis window: the text's
// ends, or just before an ASCII character (nothing but a rare prepended mark joins a cluster to what
// follows it, and an ASCII character never continues one).
bool safeEdge(std::u16string_view text, std::size_t pos) {
    return pos == 0 || pos >= text.size() || (text[pos] < 0x80 && text[pos] != u'\n');
}

// Finds the nearest stop after (forward) or before a position by analysing a window around it that widens
// until the answer lies inside trustworthy edges.
std::size_t findStop(std::u16string_view text, std::size_t pos, bool forward) {
    std::size_t n = text.size();
    for (std::size_t reach = 64;; reach *= 4) {
        std::size_t from = pos > reach ? pos - reach : 0;
        std::size_t to = std::min(n, pos + reach);
        while (from > 0 && !safeEdge(text, from) && pos - from < 2 * reach) --from;
        while (to < n && !safeEdge(text, to) && to - pos < 2 * reach) ++to;
        bool whole = from == 0 && to == n;
        if (from > 0 && !safeEdge(text, from) && !whole) continue;
        if (to < n && !safeEdge(text, to) && !whole) continue;
        std::vector<bool> s = stopsOf(text, from, to);
        std::size_t rel = pos - from;
        if (forward) {
            for (std::size_t i = rel + 1; i < s.size(); ++i)
                if (s[i]) return from + i;
        } else {
            for (std::size_t i = rel; i-- > 0;)
                if (s[i]) return from + i;
        }
        if (whole) return forward ? n : 0;
    }
}

}  // namespace

std::size_t caretStopAfter(std::u16string_view text, std::size_t pos) {
    if (pos >= text.size()) return text.size();
    return findStop(text, pos, true);
}

std::size_t caretStopBefore(std::u16string_view text, std::size_t pos) {
    if (pos == 0) return 0;
    pos = std::min(pos, text.size());
    return findStop(text, pos, false);
}

std::size_t caretStopAtOrBefore(std::u16string_view text, std::size_t pos) {
    if (pos >= text.size()) return text.size();
    if (pos == 0) return 0;
    // No stop lies between a position and the next stop, so the last one before that is the answer.
    return caretStopBefore(text, caretStopAfter(text, pos));
}

std::size_t caretStopAtOrAfter(std::u16string_view text, std::size_t pos) {
    std::size_t before = caretStopAtOrBefore(text, pos);
    return before == pos ? pos : caretStopAfter(text, before);
}

std::size_t lastCaretStopWithin(std::u16string_view text, std::size_t from, std::size_t to) {
    to = std::min(to, text.size());
    if (to <= from) return to;
    if (to == text.size()) return to;
    // The window's own end is no evidence: only stops before it count.
    std::vector<bool> s = stopsOf(text, from, to + 1);
    for (std::size_t i = to - from; i > 0; --i)
        if (s[i] && i < s.size() - 1) return from + i;
    return isLowSurrogate(text[to]) && to > from + 1 ? to - 1 : to;
}

}  // namespace kivo
