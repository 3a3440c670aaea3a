/*
 * Draws shapes, text, pictures and icons with Cairo and Pango, onto a window's frame context
 * handed to setFrame or onto an image made by useImage. The process-wide fonts must be loaded
 * before text can be measured or drawn. A frame runs from beginDraw to endDraw; between them,
 * clips and transforms are saved context states counted in frameDepth, which is how an unbalanced
 * frame is unwound. While a listing is attached, drawing calls are written into it and nothing is
 * painted. Layouts, fonts, icon paths and icon masks are kept between frames, since making them
 * costs more than drawing them.
 */
#include "ui/canvas.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <utility>

#include "core/activity_log.h"
#include "core/text.h"
#include "platform/resource_dir.h"

#include "ui/icons.h"
#include "ui/kept_backdrop.h"
#include "ui/wide_text.h"

namespace kivo {

namespace {

// Process-wide, UI thread only: the private font configuration (built-in fonts plus the system's), the
// font map over it and one Pango context for every canvas.
struct Fonts {
    FcConfig* config = nullptr;
    PangoFontMap* map = nullptr;
    PangoContext* context = nullptr;
    int added = 0;
};

// Made on first use and never freed, so a canvas destroyed late in the program's life still finds
// it.
Fonts& fonts() {
    static Fonts* f = new Fonts;
    return *f;
}

// The system's own configuration first, so that every installed font stays available beside ours.
FcConfig* fontConfig() {
    Fonts& f = fonts();
    // A failed load leaves null, and the next call tries again.
    if (!f.config) f.config = FcInitLoadConfigAndFonts();
    return f.config;
}

// loadBuiltinFonts joins these names to its folder; one that cannot be added is reported there and
// does not stop the rest.
const char* const kBuiltinFonts[] = {
    "SpaceMono_400Regular.ttf", "SpaceMono_700Bold.ttf", "DMSans_400Regular.ttf", "DMSans_500Medium.ttf",
    "DMSans_600SemiBold.ttf",   "DMSans_700Bold.ttf",    "Oswald_400Regular.ttf", "Oswald_500Medium.ttf",
    "Oswald_600SemiBold.ttf",   "Oswald_700Bold.ttf",
};

// A character the asked family lacks (another script, as in a name) comes from a fallback family, in the
// face fontconfig finds nearest to the asked weight: for a semibold ask of a family with only regular and
// bold faces that is bold, and the name stands out heavier than the text beside it. When the asked family
// has the asked weight, the fallbacks' faces no heavier than it come first, the nearest first.
bool familyHasWeight(FcConfig* config, const FcChar8* family, double weight) {
    // The answers are kept for the life of the process under family and weight alone: the
    // configuration is not part of the key, which holds as long as one configuration is in use.
    // The lock covers the lookup and the font listing alike.
    static std::mutex lock;
    static std::map<std::pair<std::string, double>, bool> known;
    std::lock_guard<std::mutex> hold(lock);
    const auto key = std::make_pair(std::string(reinterpret_cast<const char*>(family)), weight);
    auto it = known.find(key);
    if (it != known.end()) return it->second;
    // A pattern of just family and weight lists the faces that match both, so one hit is proof
    // enough. The family name is the one property asked back, because the faces themselves are not
    // used.
    FcPattern* exact = FcPatternCreate();
    FcPatternAddString(exact, FC_FAMILY, family);
    FcPatternAddDouble(exact, FC_WEIGHT, weight);
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* faces = FcFontList(config, exact, objects);
    const bool has = faces && faces->nfont > 0;
    if (faces) FcFontSetDestroy(faces);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(exact);
    return known[key] = has;
}

// Run by Pango on a pattern before fontconfig matches it; config arrives as the user data set in
// buildFontCollection. A pattern without a weight or a family is left as it is.
void preferFallbacksNoHeavier(FcPattern* pattern, gpointer config) {
    double weight = 0;
    FcChar8* family = nullptr;
    if (FcPatternGetDouble(pattern, FC_WEIGHT, 0, &weight) != FcResultMatch ||
        FcPatternGetString(pattern, FC_FAMILY, 0, &family) != FcResultMatch)
        return;
    // At regular or below there is no lighter step to add, and a bold ask may well be answered in
    // bold.
    if (weight <= FC_WEIGHT_REGULAR || weight >= FC_WEIGHT_BOLD) return;
    // Without a face of the asked weight, the lighter values added below could also sway which of
    // the family's own faces is taken, so the pattern stays untouched.
    if (!familyHasWeight(static_cast<FcConfig*>(config), family, weight)) return;
    // Later values of a property count as worse matches than earlier ones.
    for (double lighter = weight - 10; lighter >= FC_WEIGHT_REGULAR; lighter -= 10)
        FcPatternAddDouble(pattern, FC_WEIGHT, lighter);
}

// Width over height of the drawn logo: at a height of 100 it is about 135.6 wide, whatever the
// proportions of the picture file.
constexpr double kLogoAspect = 1.3555167;
// Stands in for the height of the clip box of wrapped text, which may run on below its rectangle.
constexpr float kUnbounded = 1000000;

// Icon masks kept (a few hundred bytes to a few KB each), and the largest icon drawn through one.
constexpr size_t kIconMasksKept = 512;
// Measured in device pixels along a side, after scaling; a larger icon is traced straight onto the
// target.
constexpr double kLargestMaskedIcon = 256;

// Labels kept per generation, and the longest text kept (longer ones are rarely drawn twice alike).
constexpr size_t kLayoutsKept = 1024;
// Counted in UTF-16 units, as the text is passed in.
constexpr size_t kLongestKeptText = 512;

}  // namespace

// Orders the keys of the formats and loadedFonts maps. A field that changes how text looks has to
// take part here, or two different fonts would share one entry.
bool FontSpec::operator<(const FontSpec& o) const {
    return std::tie(family, size, weight, italic, letterSpacing, caps) <
           std::tie(o.family, o.size, o.weight, o.italic, o.letterSpacing, o.caps);
}

Canvas::Canvas() = default;

Canvas::~Canvas() {
    // The entries of these caches hold references that the maps do not release by themselves. Null
    // entries occur in the font maps, because failed lookups are remembered too, hence the tests
    // below.
    dropIconMasks();
    dropLayouts(keptLayouts);
    dropLayouts(olderLayouts);
    discardDevice();
    if (scratch) g_object_unref(scratch);
    for (auto& [spec, font] : loadedFonts)
        if (font) g_object_unref(font);
    for (auto& [spec, desc] : formats)
        if (desc) pango_font_description_free(desc);
    if (image) cairo_surface_destroy(image);
}

// Adds one file to the shared configuration, not to this canvas. loadBuiltinFonts does this before
// the font map is built over that configuration.
bool Canvas::addFont(const std::string& path) {
    FcConfig* config = fontConfig();
    if (!config || !FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str())))
        return false;
    ++fonts().added;
    return true;
}

bool Canvas::buildFontCollection() {
    Fonts& f = fonts();
    // Without any built-in font the collection is the system's fonts alone: a window in them is better
    // than none.
    if (!fontConfig()) return false;
    // The FreeType kind is asked for by name because its map is a PangoFcFontMap, which the casts
    // below rely on.
    PangoFontMap* map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    if (!map) return false;
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), f.config);
    // The hook gets the configuration as its user data. No destroy function is given, since the
    // configuration stays with the process.
    pango_fc_font_map_set_default_substitute(PANGO_FC_FONT_MAP(map), preferFallbacksNoHeavier, f.config,
                                             nullptr);
    PangoContext* ctx = pango_font_map_create_context(map);
    // Unhinted metrics and unrounded positions: a layout measures the same at every scale.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(ctx, options);
    cairo_font_options_destroy(options);
    // At 96 dots per inch a layout's unit is one DIP; the step to device pixels is left to the
    // scale set in beginDraw.
    pango_cairo_context_set_resolution(ctx, 96);
    pango_context_set_round_glyph_positions(ctx, FALSE);
    // Layouts already made hold their own reference to the old context, so dropping ours does not
    // pull it from under them. labelLayout notices the new context and throws its kept layouts
    // away.
    if (f.context) g_object_unref(f.context);
    if (f.map) g_object_unref(f.map);
    f.map = map;
    f.context = ctx;
    return true;
}

bool Canvas::fontsReady() {
    return fonts().context != nullptr;
}

bool Canvas::loadBuiltinFonts() {
    return loadBuiltinFonts(resourcePath("fonts"));
}

bool Canvas::loadBuiltinFonts(const std::string& folder) {
    // The fonts belong to the process: once a collection stands, later calls succeed at once,
    // whatever folder they name.
    if (fontsReady()) return true;
    // Gathers the names that failed, parted by commas, so that one log line covers them together.
    // Missing fonts do not make the call fail; a font map that cannot be built does.
    std::string missing;
    for (const char* name : kBuiltinFonts)
        if (!addFont(folder + "/" + name)) missing += (missing.empty() ? "" : ", ") + std::string(name);
    if (!missing.empty()) {
        // The program goes on in the system's fonts; the line says what to put back, and where.
        const std::string line = "Built-in fonts missing or unreadable in " + folder +
                                 " (drawing with the system's fonts): " + missing;
        logEvent("warn", "this PC", line);
        std::fprintf(stderr, "Kivo: %s\n", line.c_str());
    }
    return buildFontCollection();
}

// Takes over the window's DPI, or 96 when the platform reports none. There is still nothing to
// draw on until setFrame brings the context of a paint.
bool Canvas::attach(WindowHandle window) {
    hwnd = window;
    int d = windowDpi(window);
    dpi = d > 0 ? static_cast<float>(d) : 96;
    return true;
}

void Canvas::setDpi(float value) {
    dpi = value > 0 ? value : 96;
}

void Canvas::resize(int, int) {
    // The window's frame context always has the window's size; an image keeps the size it was made with.
}

void Canvas::setFrame(void* drawContext) {
    // The context goes back to its owner as it came: a frame left open is closed first.
    if (target) unwindFrame();
    // A context made by beginDraw over the image is ours to destroy; one handed in here belongs to
    // the caller and is merely let go.
    if (ownsTarget && target) cairo_destroy(target);
    ownsTarget = false;
    target = static_cast<cairo_t*>(drawContext);
}

// Makes the canvas draw into memory. The size is in pixels while drawing is in DIPs: 200 by 100
// pixels at 192 dpi give a surface of 100 by 50 DIPs. When the image cannot be made the canvas is
// left without one, and the DPI keeps its old value.
bool Canvas::useImage(int widthPx, int heightPx, float imageDpi) {
    // The old context draws onto the old image, so it goes before that image does.
    discardDevice();
    if (image) cairo_surface_destroy(image);
    image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, widthPx, heightPx);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        image = nullptr;
        return false;
    }
    dpi = imageDpi;
    return true;
}

// Opens a frame and returns false when there is neither a frame context nor an image. For an image
// the context is made once and reused by later frames, as endDraw keeps an owned one.
bool Canvas::beginDraw() {
    if (!target && image) {
        target = cairo_create(image);
        ownsTarget = true;
    }
    if (!target) return false;
    // A frame that was never ended (its paint failed) is closed first, with whatever it left pushed.
    unwindFrame();
    // The context maps one unit to one device pixel (a window's frame context is prepared so by the
    // platform); one DIP is dpi/96 of them.
    cairo_save(target);
    // The rectangles are device pixels, so the clip is set before the scale to DIPs. It applies to
    // a context of our own; for a window's context the request is dropped below unused. An empty
    // list clips everything away.
    if (nextFrameClipped && ownsTarget) {
        for (const PixelRect& r : nextFrameClip)
            cairo_rectangle(target, r.left, r.top, r.right - r.left, r.bottom - r.top);
        cairo_clip(target);
    }
    nextFrameClipped = false;
    nextFrameClip.clear();
    // At 144 dpi this is 1.5, so a rectangle 10 DIPs wide covers 15 pixels.
    double s = dpi / 96.0;
    cairo_scale(target, s, s);
    // Counts the cairo_save above. Each push adds one, and popClip stops at this first level so
    // that the frame's own state survives.
    frameDepth = 1;
    return true;
}

// The pixels a rectangle in DIPs can touch, with one DIP to spare on each side for soft edges. At
// 144 dpi, x 10 and width 20 give floor(9 × 1.5) = 13 on the left and ceil(31 × 1.5) = 47 on the
// right.
PixelRect Canvas::coveringPixels(Rect r) const {
    const float s = dpi / 96;
    return {static_cast<int>(std::floor((r.x - 1) * s)), static_cast<int>(std::floor((r.y - 1) * s)),
            static_cast<int>(std::ceil((r.x + r.width + 1) * s)),
            static_cast<int>(std::ceil((r.y + r.height + 1) * s))};
}

// Good for one frame: beginDraw uses up the request, and a second call before then replaces the
// first.
void Canvas::clipNextFrame(const std::vector<PixelRect>& rects) {
    nextFrameClip = rects;
    nextFrameClipped = true;
}

// Restores one saved state per level. The depth is above zero only while a frame is open on
// target, so a closed frame makes this do nothing.
void Canvas::unwindFrame() {
    for (; frameDepth > 0; --frameDepth) cairo_restore(target);
}

void Canvas::endDraw() {
    // An end without a begin, or a second end, is ignored.
    if (!target || frameDepth == 0) return;
    // Clips and transforms left pushed are popped with the frame.
    unwindFrame();
    // Pending drawing must reach the image's memory before pixel reads it directly.
    if (image) cairo_surface_flush(image);
    if (!ownsTarget) target = nullptr;  // a window's frame context lives only for its paint
}

// Lets go of the context and the logo but keeps the image, so the next beginDraw makes a fresh
// context over it. Clearing logoFailed gives the logo file another try.
void Canvas::discardDevice() {
    if (logo) cairo_surface_destroy(logo);
    logo = nullptr;
    logoFailed = false;
    if (ownsTarget && target) cairo_destroy(target);
    target = nullptr;
    ownsTarget = false;
    frameDepth = 0;
}

// Reads one pixel as cairo stores it, alpha in the top byte and the colours multiplied by it:
// opaque red is 0xFFFF0000. Without an image, or outside it, the answer is 0, the same as a fully
// transparent pixel.
std::uint32_t Canvas::pixel(int x, int y) const {
    if (!image || x < 0 || y < 0 || x >= cairo_image_surface_get_width(image) ||
        y >= cairo_image_surface_get_height(image))
        return 0;
    const unsigned char* data = cairo_image_surface_get_data(image);
    std::uint32_t v;
    // Rows are found by the stride, not the width; the copy avoids reading the bytes through a
    // pointer of another type.
    std::memcpy(&v, data + y * cairo_image_surface_get_stride(image) + x * 4, 4);
    return v;
}

bool Canvas::savePng(const std::string& path) const {
    return image && cairo_surface_write_to_png(image, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

// Writes a call into the listing, if there is one, and returns true to tell the caller not to
// paint. The letter keeps calls apart that have equally many values: clear and pushClip both write
// four numbers, under K and C. A parameter that changes the picture must be among the values, or
// two different calls leave the same entry.
bool Canvas::listed(char call, std::initializer_list<float> values, std::string_view bytes,
                    const FontSpec* font) {
    if (!listing) return false;
    listing->add(call);
    for (float v : values) listing->add(v);
    listing->add(bytes);
    if (font)
        listing->add(font->family)
            .add(font->size)
            .add(font->weight)
            .add(font->italic)
            .add(font->letterSpacing)
            .add(font->caps);
    return true;
}

// Enters a counter that moves on with each call, so such an entry does not repeat the one before
// it. It suits content whose sameness cannot be told from its values.
bool Canvas::listedUnlike() {
    return listed('?', {},
                  std::string_view(reinterpret_cast<const char*>(&++unlikeCalls), sizeof unlikeCalls));
}

// Expects a target; the drawing methods check for one before they come here.
void Canvas::setColor(Color c) {
    cairo_set_source_rgba(target, c.r, c.g, c.b, c.a);
}

void Canvas::clear(Color c) {
    if (listed('K', {c.r, c.g, c.b, c.a})) return;
    if (!target) return;
    cairo_save(target);
    // Replaces what is there, alpha included. With the usual blending, clearing to a transparent
    // colour would change nothing.
    cairo_set_operator(target, CAIRO_OPERATOR_SOURCE);
    setColor(c);
    cairo_paint(target);
    cairo_restore(target);
}

void Canvas::fillRect(Rect r, Color c) {
    if (listed('R', {r.x, r.y, r.width, r.height, c.r, c.g, c.b, c.a})) return;
    if (!target) return;
    setColor(c);
    cairo_rectangle(target, r.x, r.y, r.width, r.height);
    cairo_fill(target);
}

namespace {

void roundedPath(cairo_t* cr, Rect r, float radius) {
    // Held to half the shorter side, or the corner arcs would overlap: a 40 by 10 box asked for
    // radius 8 gets 5.
    float rad = std::min(radius, std::min(std::fabs(r.width), std::fabs(r.height)) / 2);
    const double pi = 3.14159265358979323846;
    // Starts afresh, so no line is drawn from an earlier point. The four arcs run clockwise from
    // the top right, and cairo joins each to the next with the straight side between them.
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.x + r.width - rad, r.y + rad, rad, -pi / 2, 0);
    cairo_arc(cr, r.x + r.width - rad, r.y + r.height - rad, rad, 0, pi / 2);
    cairo_arc(cr, r.x + rad, r.y + r.height - rad, rad, pi / 2, pi);
    cairo_arc(cr, r.x + rad, r.y + rad, rad, pi, 3 * pi / 2);
    cairo_close_path(cr);
}

// Adds to the path the context already holds, so the caller starts a new one first. Open figures
// stay open for a stroke; a fill closes them by itself.
void appendPath(cairo_t* cr, const SvgPath& path) {
    for (const PathFigure& f : path.figures) {
        cairo_move_to(cr, f.start.x, f.start.y);
        for (const PathSegment& s : f.segments) {
            if (s.cubic)
                cairo_curve_to(cr, s.c1.x, s.c1.y, s.c2.x, s.c2.y, s.end.x, s.end.y);
            else
                cairo_line_to(cr, s.end.x, s.end.y);
        }
        if (f.closed) cairo_close_path(cr);
    }
}

}  // namespace

void Canvas::fillRound(Rect r, float radius, Color c) {
    if (listed('O', {r.x, r.y, r.width, r.height, radius, c.r, c.g, c.b, c.a})) return;
    if (!target) return;
    // No listing is attached at this point, so handing over to fillRect cannot enter the call
    // twice.
    if (radius <= 0) return fillRect(r, c);
    setColor(c);
    roundedPath(target, r, radius);
    cairo_fill(target);
}

void Canvas::strokeRound(Rect r, float radius, Color c, float width) {
    if (listed('S', {r.x, r.y, r.width, r.height, radius, c.r, c.g, c.b, c.a, width})) return;
    if (!target) return;
    // Cairo centres a stroke on its path, so the path moves in by half the width and the outline
    // stays within r: a 100 by 40 box with width 2 is traced at 98 by 38 from (1, 1). The radius
    // applies to this inner path, so the outer edge curves by half a width more.
    Rect in{r.x + width / 2, r.y + width / 2, r.width - width, r.height - width};
    setColor(c);
    cairo_set_line_width(target, width);
    cairo_set_line_cap(target, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(target, CAIRO_LINE_JOIN_MITER);
    if (radius <= 0)
        cairo_rectangle(target, in.x, in.y, in.width, in.height);
    else
        roundedPath(target, in, radius);
    cairo_stroke(target);
}

// The stroke is centred on the two points: at width 1, a level line at y 10.5 fills the row from
// 10 to 11, while one at y 10 spreads half into each neighbouring row.
void Canvas::line(float x1, float y1, float x2, float y2, Color c, float width) {
    if (listed('L', {x1, y1, x2, y2, c.r, c.g, c.b, c.a, width})) return;
    if (!target) return;
    setColor(c);
    cairo_set_line_width(target, width);
    cairo_set_line_cap(target, CAIRO_LINE_CAP_BUTT);
    cairo_move_to(target, x1, y1);
    cairo_line_to(target, x2, y2);
    cairo_stroke(target);
}

void Canvas::fillCircle(float cx, float cy, float radius, Color c) {
    if (listed('D', {cx, cy, radius, c.r, c.g, c.b, c.a})) return;
    if (!target) return;
    setColor(c);
    // Without this, an earlier current point would be joined to the start of the arc.
    cairo_new_sub_path(target);
    cairo_arc(target, cx, cy, radius, 0, 2 * 3.14159265358979323846);
    cairo_fill(target);
}

// Narrows the clip within whatever clip already holds, until the matching popClip. Outside a frame
// the push is ignored, and so is its pop.
void Canvas::pushClip(Rect r) {
    if (listed('C', {r.x, r.y, r.width, r.height})) return;
    if (!target || frameDepth == 0) return;
    cairo_save(target);
    ++frameDepth;
    // Hard edges on whole pixels: a softened clip would leave faint seams where two clipped areas
    // meet. The setting goes back to the default once the clip is taken.
    cairo_set_antialias(target, CAIRO_ANTIALIAS_NONE);
    cairo_rectangle(target, r.x, r.y, r.width, r.height);
    cairo_clip(target);
    cairo_set_antialias(target, CAIRO_ANTIALIAS_DEFAULT);
}

// Undoes the latest push of either kind, so clips and transforms have to be popped in the reverse
// of their order.
void Canvas::popClip() {
    if (listed('P', {})) return;
    // Never below the frame's own state: a pop without its push is ignored.
    if (!target || frameDepth <= 1) return;
    cairo_restore(target);
    --frameDepth;
}

// Notes where a text or icon shows, cut to the current clip; what lies wholly outside is left out.
// With a clip from 0 to 100, a box at x 90 that is 30 wide is noted as 10 wide. Callers check
// marks first.
void Canvas::addMark(Rect box, std::u16string_view text) {
    const Rect clip = clipBounds();
    const float left = std::max(box.x, clip.x), top = std::max(box.y, clip.y);
    const float right = std::min(box.x + box.width, clip.x + clip.width);
    const float bottom = std::min(box.y + box.height, clip.y + clip.height);
    if (right > left && bottom > top)
        marks->push_back({{left, top, right - left, bottom - top}, std::u16string(text)});
}

// The clip's bounding box in the units of the current transform, so it compares directly with
// coordinates passed to the drawing methods. Outside a frame it is empty, and addMark then notes
// nothing.
Rect Canvas::clipBounds() const {
    if (!target || frameDepth == 0) return {};
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cairo_clip_extents(target, &x0, &y0, &x1, &y1);
    return {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1 - x0),
            static_cast<float>(y1 - y0)};
}

void Canvas::pushTransform(float dx, float dy, float scale) {
    if (listed('T', {dx, dy, scale})) return;
    if (!target || frameDepth == 0) return;
    cairo_save(target);
    ++frameDepth;
    // The shift comes first and is not itself scaled: with dx 10 and scale 2, a point at x 5 lands
    // at 20.
    cairo_translate(target, dx, dy);
    cairo_scale(target, scale, scale);
}

void Canvas::popTransform() {
    popClip();  // both are one saved state
}

void Canvas::drawPixels(const std::uint32_t* pixels, int width, int height, Rect dest) {
    // The pixels themselves go into the listing, so a picture changed in place at the same address
    // gives another entry.
    if (listing && pixels && width > 0 && height > 0 &&
        listed('X', {float(width), float(height), dest.x, dest.y, dest.width, dest.height},
               std::string_view(reinterpret_cast<const char*>(pixels), size_t(width) * size_t(height) * 4)))
        return;
    if (!target || !pixels || width <= 0 || height <= 0 || dest.width <= 0 || dest.height <= 0) return;
    // The surface borrows the caller's memory and is destroyed before returning. Rows must be
    // packed without gaps, four bytes a pixel, with colours already multiplied by alpha.
    cairo_surface_t* picture = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(pixels)), CAIRO_FORMAT_ARGB32, width,
        height, width * 4);
    if (cairo_surface_status(picture) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(picture);
        return;
    }
    // Padding repeats the edge pixels so that scaling does not blend the border with transparency.
    // It also extends them without end, so the clip to dest is what keeps them from covering the
    // rest of the canvas.
    cairo_save(target);
    cairo_rectangle(target, dest.x, dest.y, dest.width, dest.height);
    cairo_clip(target);
    cairo_translate(target, dest.x, dest.y);
    cairo_scale(target, dest.width / width, dest.height / height);
    cairo_set_source_surface(target, picture, 0, 0);
    cairo_pattern_set_extend(cairo_get_source(target), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(target), CAIRO_FILTER_GOOD);
    cairo_paint(target);
    cairo_restore(target);
    cairo_surface_destroy(picture);
}

void Canvas::drawLogo(float x, float y, float height, float opacity) {
    if (listed('G', {x, y, height, opacity})) return;
    if (!target) return;
    // Loaded at the first draw and kept. A failure is remembered, so a missing file is not tried
    // again at each frame.
    if (!logo && !logoFailed) {
        logo = cairo_image_surface_create_from_png(resourcePath("logo.png").c_str());
        if (cairo_surface_status(logo) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(logo);
            logo = nullptr;
            logoFailed = true;
        }
    }
    if (!logo) return;
    int w = cairo_image_surface_get_width(logo), h = cairo_image_surface_get_height(logo);
    if (w <= 0 || h <= 0 || height <= 0) return;
    cairo_save(target);
    cairo_translate(target, x, y);
    cairo_scale(target, height * kLogoAspect / w, static_cast<double>(height) / h);
    cairo_set_source_surface(target, logo, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(target), CAIRO_FILTER_BILINEAR);
    cairo_paint_with_alpha(target, opacity);
    cairo_restore(target);
}

// The Pango description of a font, made once and owned by the canvas; callers must not free it. A
// size of zero or less gives null. Caps and letter spacing are no part of a description and are
// added by layoutFor.
PangoFontDescription* Canvas::textFormat(const FontSpec& font) {
    auto it = formats.find(font);
    if (it != formats.end()) return it->second;
    PangoFontDescription* desc = nullptr;
    if (fontsReady() && font.size > 0) {
        desc = pango_font_description_new();
        pango_font_description_set_family(desc, toUtf8(font.family).c_str());
        pango_font_description_set_weight(desc, static_cast<PangoWeight>(font.weight));
        pango_font_description_set_style(desc, font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
        pango_font_description_set_stretch(desc, PANGO_STRETCH_NORMAL);
        // An absolute size is not converted from points: 13 becomes 13 × 1024 = 13312 Pango units,
        // that is 13 DIPs.
        pango_font_description_set_absolute_size(desc, font.size * PANGO_SCALE);
    }
    formats.emplace(font, desc);
    return desc;
}

// Makes a new layout that the caller has to unref. With styled unset, the font's caps and letter
// spacing are left out.
PangoLayout* Canvas::layoutFor(std::u16string_view text, const FontSpec& font, bool styled) {
    PangoFontDescription* desc = textFormat(font);
    if (!desc) return nullptr;
    PangoLayout* layout = pango_layout_new(fonts().context);
    pango_layout_set_font_description(layout, desc);
    std::string utf8 = toUtf8(text);
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    if (styled && (font.caps || font.letterSpacing != 0)) {
        PangoAttrList* attrs = pango_attr_list_new();
        if (font.caps)
            pango_attr_list_insert(attrs, pango_attr_text_transform_new(PANGO_TEXT_TRANSFORM_UPPERCASE));
        if (font.letterSpacing != 0)
            pango_attr_list_insert(attrs, pango_attr_letter_spacing_new(static_cast<int>(
                                              std::lround(font.letterSpacing * PANGO_SCALE))));
        pango_layout_set_attributes(layout, attrs);
        // The layout holds its own reference to the list, and the list owns the attributes put
        // into it.
        pango_attr_list_unref(attrs);
    }
    return layout;
}

// The plain numbers are compared first, so that most unequal keys are told apart before any string
// is read.
bool Canvas::LayoutKey::operator==(const LayoutKey& o) const {
    return width == o.width && mode == o.mode && text == o.text && font.size == o.font.size &&
           font.weight == o.font.weight && font.italic == o.font.italic && font.caps == o.font.caps &&
           font.letterSpacing == o.font.letterSpacing && font.family == o.font.family;
}

// Letter spacing is left out: keys that differ in it alone share a hash, and the equality test
// separates them. Anything hashed here must also be compared there, or equal keys could hash
// apart.
size_t Canvas::LayoutKeyHash::operator()(const LayoutKey& k) const {
    size_t h = std::hash<std::u16string>()(k.text);
    auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<std::u16string>()(k.font.family));
    mix(std::hash<float>()(k.font.size));
    mix(static_cast<size_t>(k.font.weight) << 3 | k.font.italic << 1 | k.font.caps);
    mix(static_cast<size_t>(k.width) << 4 ^ static_cast<size_t>(k.mode));
    return h;
}

// Releases the map's own references, so an entry moved elsewhere must be erased from the map
// before this runs.
void Canvas::dropLayouts(LayoutMap& map) {
    for (auto& [key, kept] : map)
        if (kept.layout) g_object_unref(kept.layout);
    map.clear();
}

// Finds or makes the measured layout of a label. Width is in Pango units, -1 for no limit; the low
// two bits of mode are the alignment, 4 asks for an ellipsis and 8 for wrapping. A kept result
// belongs to the canvas and is to be used before the next call, which may drop it. A text too long
// to keep comes back in owned, and the caller must unref it.
const Canvas::KeptLayout* Canvas::labelLayout(std::u16string_view text, const FontSpec& font, int width,
                                              int mode, KeptLayout& owned) {
    // Layouts belong to the context they were made in: a new font collection makes new ones.
    if (layoutContext != fonts().context) {
        dropLayouts(keptLayouts);
        dropLayouts(olderLayouts);
        layoutContext = fonts().context;
    }
    const bool keep = text.size() <= kLongestKeptText;
    LayoutKey key;
    if (keep) {
        key = {std::u16string(text), font, width, mode};
        if (auto it = keptLayouts.find(key); it != keptLayouts.end()) return &it->second;
        // A label last used in the older generation moves to the current one, so labels still
        // being drawn outlive the next change of generations.
        if (auto it = olderLayouts.find(key); it != olderLayouts.end()) {
            // The copy takes over the reference. Erasing the old entry before the drop below keeps
            // the layout from being released with its generation.
            KeptLayout moved = it->second;
            olderLayouts.erase(it);
            if (keptLayouts.size() >= kLayoutsKept) {
                dropLayouts(olderLayouts);
                olderLayouts.swap(keptLayouts);
            }
            return &keptLayouts.emplace(std::move(key), moved).first->second;
        }
    }
    PangoLayout* layout = layoutFor(text, font, true);
    if (!layout) return nullptr;
    if (width >= 0) {
        pango_layout_set_width(layout, width);
        const int align = mode & 3;
        pango_layout_set_alignment(layout, align == kAlignCentre  ? PANGO_ALIGN_CENTER
                                           : align == kAlignRight ? PANGO_ALIGN_RIGHT
                                                                  : PANGO_ALIGN_LEFT);
        if (mode & 8)
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        else if (mode & 4)
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    }
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    KeptLayout made{layout, static_cast<float>(logical.width) / PANGO_SCALE,
                    static_cast<float>(logical.height) / PANGO_SCALE};
    if (!keep) {
        owned = made;
        return &owned;
    }
    // A full generation becomes the older one and the one before it is released, so at most 2048
    // layouts are held, and labels not drawn for a whole generation fall away.
    if (keptLayouts.size() >= kLayoutsKept) {
        dropLayouts(olderLayouts);
        olderLayouts.swap(keptLayouts);
    }
    return &keptLayouts.emplace(std::move(key), made).first->second;
}

void Canvas::drawText(std::u16string_view text, Rect r, const FontSpec& font, Color c, int align,
                      bool vcentre, bool ellipsis, bool wrap) {
    // Calls that would paint nothing are not listed; they fall through to the return below.
    if (listing && !text.empty() && r.width > 0 &&
        listed('W',
               {r.x, r.y, r.width, r.height, c.r, c.g, c.b, c.a, float(align), float(vcentre),
                float(ellipsis), float(wrap)},
               std::string_view(reinterpret_cast<const char*>(text.data()), text.size() * 2), &font))
        return;
    if (!target || text.empty() || r.width <= 0) return;
    // Pango needs the width only to wrap or shorten. Other text is laid out without one and placed
    // by hand, so the same label in boxes of different widths shares one kept layout.
    bool boxed = wrap || ellipsis;
    KeptLayout owned;
    const KeptLayout* kept = labelLayout(text, font, boxed ? static_cast<int>(r.width * PANGO_SCALE) : -1,
                                         boxed ? align | (wrap ? 8 : 4) : 0, owned);
    if (!kept) return;
    float lw = kept->width;
    float lh = kept->height;
    float x = r.x, y = r.y;
    if (!boxed) {
        // A text 60 wide, centred in a box of 100, moves 20 to the right. Boxed text is already
        // aligned by Pango within its width.
        if (align == kAlignCentre) x += (r.width - lw) / 2;
        if (align == kAlignRight) x += r.width - lw;
    }
    // Wrapped text starts at the top of the rectangle even when vcentre is set.
    if (vcentre && !wrap) y += (r.height - lh) / 2;

    // Clip to the layout box only when the text overflows it: most labels fit, and a clip costs.
    float boxHeight = wrap ? kUnbounded : r.height;
    bool overflows = (!boxed && lw > r.width) || (boxHeight >= 0 && (y < r.y || y + lh > r.y + boxHeight));
    if (overflows) {
        cairo_save(target);
        cairo_rectangle(target, r.x, r.y, r.width, boxHeight >= 0 ? boxHeight : kUnbounded);
        cairo_clip(target);
    }
    setColor(c);
    cairo_move_to(target, x, y);
    pango_cairo_show_layout(target, kept->layout);
    if (marks) {
        PangoRectangle logical;
        // Asked again for the left offset, which the kept entry lacks: text that Pango centred in
        // its width does not begin at x. This runs before the restore, so the mark is cut to the
        // overflow clip too.
        pango_layout_get_extents(kept->layout, nullptr, &logical);
        addMark({x + float(logical.x) / PANGO_SCALE, y + float(logical.y) / PANGO_SCALE,
                 float(logical.width) / PANGO_SCALE, float(logical.height) / PANGO_SCALE},
                text);
    }
    if (overflows) cairo_restore(target);
    if (owned.layout) g_object_unref(owned.layout);
}

float Canvas::measureText(std::u16string_view text, const FontSpec& font) {
    if (text.empty()) return 0;
    KeptLayout owned;
    // The same key as drawText uses for unboxed text, so measuring a label and then drawing it
    // shapes it once.
    const KeptLayout* kept = labelLayout(text, font, -1, 0, owned);
    if (!kept) return 0;
    const float width = kept->width;
    if (owned.layout) g_object_unref(owned.layout);
    // Pango spaces between characters; the spacing is an advance after every character, so the last one
    // has it too.
    return width + font.letterSpacing;
}

// The height of text broken to a width, with the same break rule as wrapped drawText: between
// words, or inside a word too long for a line. The layout is made and dropped on each call.
float Canvas::measureWrapped(std::u16string_view text, const FontSpec& font, float width) {
    if (text.empty()) return 0;
    PangoLayout* layout = layoutFor(text, font, false);
    if (!layout) return 0;
    // A negative width is raised to 0, because Pango takes -1 as no limit and would not wrap at
    // all.
    pango_layout_set_width(layout, static_cast<int>(std::max(0.0f, width) * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    return static_cast<float>(logical.height) / PANGO_SCALE;
}

// One layout reused for UTF-8 text. The canvas owns it, and the next call overwrites its text and
// font, so a result must be used up at once.
PangoLayout* Canvas::scratchLayout(std::string_view text, const FontSpec& font) {
    PangoFontDescription* desc = textFormat(font);
    if (!desc) return nullptr;
    if (!scratch) scratch = pango_layout_new(fonts().context);
    pango_layout_set_font_description(scratch, desc);
    // Clears the underline or strike-through that drawUtf8 may have left from an earlier text.
    pango_layout_set_attributes(scratch, nullptr);
    pango_layout_set_text(scratch, text.data(), static_cast<int>(text.size()));
    return scratch;
}

float Canvas::measureUtf8(std::string_view text, const FontSpec& font) {
    if (text.empty()) return 0;
    // Plain ASCII needs no itemizing nor fallback fonts: shaping it with the font the description loads is
    // what a layout would do, at a fraction of the cost. Documents measure every word they hold.
    bool ascii = true;
    // Control characters such as tab and line feed also go the longer way, since a layout gives
    // them a meaning that plain shaping does not.
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) {
            ascii = false;
            break;
        }
    if (ascii) {
        if (PangoFont* loaded = loadedFont(font)) {
            // Filled in by hand with what itemizing would find for such text: one font, upright,
            // Latin script. If the font did not load, the layout below takes over.
            PangoAnalysis analysis{};
            analysis.font = loaded;
            analysis.gravity = PANGO_GRAVITY_SOUTH;
            analysis.script = PANGO_SCRIPT_LATIN;
            analysis.language = pango_language_from_string("en");
            PangoGlyphString* glyphs = pango_glyph_string_new();
            pango_shape(text.data(), static_cast<int>(text.size()), &analysis, glyphs);
            float width = static_cast<float>(pango_glyph_string_get_width(glyphs)) / PANGO_SCALE;
            pango_glyph_string_free(glyphs);
            return width;
        }
    }
    PangoLayout* layout = scratchLayout(text, font);
    if (!layout) return 0;
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    return static_cast<float>(logical.width) / PANGO_SCALE;
}

void Canvas::drawUtf8(std::string_view text, float x, float y, const FontSpec& font, Color c,
                      int decoration) {
    if (listed('U', {x, y, c.r, c.g, c.b, c.a, float(decoration)}, text, &font)) return;
    if (!target || text.empty()) return;
    PangoLayout* layout = scratchLayout(text, font);
    if (!layout) return;
    // A set of flags, so a text can have both lines. The attributes stay on the scratch layout
    // until its next use clears them.
    if (decoration) {
        PangoAttrList* attrs = pango_attr_list_new();
        if (decoration & kUnderline)
            pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        if (decoration & kStrikeThrough) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
        pango_layout_set_attributes(layout, attrs);
        pango_attr_list_unref(attrs);
    }
    setColor(c);
    cairo_move_to(target, x, y);
    pango_cairo_show_layout(target, layout);
}

// The font Pango picks for a description, kept because measureUtf8 may ask for it at each word. A
// failed load is kept as null too. The canvas holds the reference, so callers must not unref the
// result.
PangoFont* Canvas::loadedFont(const FontSpec& font) {
    auto it = loadedFonts.find(font);
    if (it != loadedFonts.end()) return it->second;
    PangoFontDescription* desc = textFormat(font);
    PangoFont* loaded = desc ? pango_font_map_load_font(fonts().map, fonts().context, desc) : nullptr;
    loadedFonts.emplace(font, loaded);
    return loaded;
}

// Forgets the given fonts in both maps; a later use makes them again. Layouts already made are not
// affected, as each has its own copy of the description. Fonts not in the maps are passed over.
void Canvas::dropFonts(const std::vector<FontSpec>& fonts) {
    for (const FontSpec& font : fonts) {
        if (auto it = loadedFonts.find(font); it != loadedFonts.end()) {
            if (it->second) g_object_unref(it->second);
            loadedFonts.erase(it);
        }
        if (auto it = formats.find(font); it != formats.end()) {
            if (it->second) pango_font_description_free(it->second);
            formats.erase(it);
        }
    }
}

FontMetrics Canvas::fontMetrics(const FontSpec& font) {
    FontMetrics m;
    // Estimates for when the font gives no answer: at size 10 an ascent of 9, a descent of 2.2 and
    // an x-height of 5. Measured values replace them below where there are any.
    m.ascent = 0.9f * font.size;
    m.descent = 0.22f * font.size;
    m.xHeight = 0.5f * font.size;
    PangoFontDescription* desc = textFormat(font);
    if (!desc) return m;
    PangoFontMetrics* metrics = pango_context_get_metrics(fonts().context, desc, nullptr);
    if (metrics) {
        m.ascent = static_cast<float>(pango_font_metrics_get_ascent(metrics)) / PANGO_SCALE;
        m.descent = static_cast<float>(pango_font_metrics_get_descent(metrics)) / PANGO_SCALE;
        pango_font_metrics_unref(metrics);
    }
    // The x-height is taken from the ink of a laid-out "x", not from its line box.
    if (PangoLayout* layout = scratchLayout("x", font)) {
        PangoRectangle ink;
        pango_layout_get_extents(layout, &ink, nullptr);
        if (ink.height > 0) m.xHeight = static_cast<float>(ink.height) / PANGO_SCALE;
    }
    return m;
}

bool Canvas::hasFontFamily(std::string_view family) {
    // Listed once and kept for the process, so fonts added after the first successful call are not
    // seen. A call before the fonts are ready answers false and leaves the list unmade.
    static std::set<std::string>* names = nullptr;  // lower-case; UI thread
    if (!names) {
        if (!fontsReady()) return false;
        names = new std::set<std::string>;
        PangoFontFamily** families = nullptr;
        int count = 0;
        pango_font_map_list_families(fonts().map, &families, &count);
        for (int i = 0; i < count; ++i) names->insert(lower(pango_font_family_get_name(families[i])));
        // Frees the array alone; the families in it belong to the font map.
        g_free(families);
    }
    return names->count(lower(family)) > 0;
}

// The parsed path of an icon, or null when the table has no such icon or no artwork of the asked
// kind. Null is kept as well, so an unknown name is looked up and parsed once. The map owns the
// path, and the pointer stays good while its entry does.
const SvgPath* Canvas::iconGeometry(std::string_view name, bool fill) {
    std::string key(name);
    // Keeps the two kinds apart under one name: "star" for the outline, "star#f" for the filled
    // artwork.
    if (fill) key += "#f";
    auto it = icons.find(key);
    if (it != icons.end()) return it->second.get();
    std::unique_ptr<SvgPath> geometry;
    if (const IconRow* row = findIcon(name.data(), name.size())) {
        const char* data = fill ? row->fill : row->stroke;
        if (data && *data) geometry = std::make_unique<SvgPath>(parseSvgPath(data, fill));
    }
    const SvgPath* result = geometry.get();
    icons.emplace(std::move(key), std::move(geometry));
    return result;
}

// What shapes a mask belongs here. The colour does not, because it is put in when the mask is
// drawn.
bool Canvas::IconMaskKey::operator<(const IconMaskKey& o) const {
    return std::tie(name, fill, strokeWidth, size, phaseX, phaseY) <
           std::tie(o.name, o.fill, o.strokeWidth, o.size, o.phaseX, o.phaseY);
}

void Canvas::dropIconMasks() {
    for (auto& [key, kept] : iconMasks)
        if (kept.mask) cairo_surface_destroy(kept.mask);
    iconMasks.clear();
}

// The icon's artwork in its 24-unit box, in the context's current colour.
void Canvas::traceIcon(cairo_t* cr, const SvgPath* stroke, const SvgPath* filled, float strokeWidth,
                       bool fill) {
    // With the even-odd rule a figure inside another cuts a hole, whichever way either is drawn.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    if (stroke) {
        if (fill) {
            cairo_new_path(cr);
            appendPath(cr, *stroke);
            cairo_fill(cr);  // every figure taken as closed
        }
        cairo_new_path(cr);
        appendPath(cr, *stroke);
        cairo_set_line_width(cr, strokeWidth);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_set_miter_limit(cr, 10);
        cairo_stroke(cr);
    }
    if (filled) {
        cairo_new_path(cr);
        appendPath(cr, *filled);
        cairo_fill(cr);
    }
}

void Canvas::drawIcon(std::string_view name, float x, float y, float size, Color c, float strokeWidth,
                      bool fill) {
    if (listed('I', {x, y, size, c.r, c.g, c.b, c.a, strokeWidth, float(fill)}, name)) return;
    if (!target) return;
    // An alias: the plain star drawn filled. The listing above has the name as it was asked, the
    // mark below the one drawn.
    if (name == "star-fill") {
        name = "star";
        fill = true;
    }
    const SvgPath* stroke = iconGeometry(name, false);
    const SvgPath* filled = iconGeometry(name, true);
    if (!stroke && !filled) return;
    if (marks) addMark({x, y, size, size}, std::u16string(name.begin(), name.end()));

    // Upright and evenly scaled (as every window draws): through a mask made once for this device size.
    cairo_matrix_t m;
    cairo_get_matrix(target, &m);
    // The size on the device: a 16 DIP icon at 144 dpi is 24 pixels. The test below rules out
    // turned, skewed, mirrored or unevenly scaled drawing, for which an upright square mask would
    // not fit.
    const double px = size * m.xx;
    if (m.xy == 0 && m.yx == 0 && m.xx == m.yy && px > 0 && px <= kLargestMaskedIcon && strokeWidth >= 0 &&
        strokeWidth < 24) {
        double dx = x, dy = y;
        cairo_user_to_device(target, &dx, &dy);
        // The position splits into a whole pixel and a quarter, so one icon needs at most 16 masks
        // for a given size. At 10.3 it is drawn with pixel 10 and quarter 1, that is at 10.25.
        double fx = std::floor(dx), fy = std::floor(dy);
        int qx = static_cast<int>(std::lround((dx - fx) * 4)),
            qy = static_cast<int>(std::lround((dy - fy) * 4));
        // A fraction close to 1 rounds up to four quarters, which is the next whole pixel: 10.9
        // becomes pixel 11 with quarter 0.
        if (qx == 4) fx += 1, qx = 0;
        if (qy == 4) fy += 1, qy = 0;
        IconMaskKey key{std::string(name),
                        fill,
                        static_cast<int>(std::lround(strokeWidth * 64)),
                        static_cast<int>(std::lround(px * 64)),
                        qx,
                        qy};
        auto it = iconMasks.find(key);
        if (it == iconMasks.end()) {
            // A full cache is emptied as a whole, and the icons still in use are traced again as
            // they come up.
            if (iconMasks.size() >= kIconMasksKept) dropIconMasks();
            IconMask made;
            // Room around the artwork for strokes that reach past the box and for soft edges. A 24
            // pixel icon with stroke width 2 gets a pad of 2 + 2 = 4 and a side of 24 + 8 + 1 =
            // 33; the extra pixel takes up the quarter shift.
            made.pad = static_cast<int>(std::ceil(strokeWidth * px / 24)) + 2;
            const int side = static_cast<int>(std::ceil(px)) + 2 * made.pad + 1;
            made.mask = cairo_image_surface_create(CAIRO_FORMAT_A8, side, side);
            cairo_t* cr = cairo_create(made.mask);
            cairo_translate(cr, made.pad + qx / 4.0, made.pad + qy / 4.0);
            cairo_scale(cr, px / 24.0, px / 24.0);
            // Traced opaque, as the mask records coverage alone; colour and opacity come from
            // setColor at drawing, so one mask serves for any colour.
            cairo_set_source_rgba(cr, 0, 0, 0, 1);
            traceIcon(cr, stroke, filled, strokeWidth, fill);
            cairo_destroy(cr);
            cairo_surface_flush(made.mask);
            it = iconMasks.emplace(std::move(key), made).first;
        }
        cairo_save(target);
        // The mask is already in device pixels, so the scale is taken off and its pixels land one
        // to one, without resampling. The clip stays in force, and stepping back by the pad puts
        // the icon's corner at its place.
        cairo_identity_matrix(target);
        setColor(c);
        cairo_mask_surface(target, it->second.mask, fx - it->second.pad, fy - it->second.pad);
        cairo_restore(target);
        return;
    }
    // The remaining cases, such as icons too large for a mask or drawn under an uneven transform,
    // are traced straight onto the target, with the 24-unit box scaled to size.
    cairo_save(target);
    cairo_translate(target, x, y);
    cairo_scale(target, size / 24.0, size / 24.0);
    setColor(c);
    traceIcon(target, stroke, filled, strokeWidth, fill);
    cairo_restore(target);
}

}  // namespace kivo
