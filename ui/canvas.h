#pragma once
// The drawing context of one window (or of an image, for tests and off-screen painting): shapes, clips,
// text in the built-in fonts, measuring, the named icons and the logo picture. Everything is in DIPs
// (96 to the inch); the canvas scales to its DPI. Text is UTF-16 at this layer.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/window.h"
#include "ui/kept_picture.h"
#include "ui/svg_path.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _PangoFontDescription PangoFontDescription;
typedef struct _PangoLayout PangoLayout;
typedef struct _PangoFont PangoFont;
typedef struct _PangoContext PangoContext;

namespace kivo {

class BackdropKey;

struct Color {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 1;
};

struct Rect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    // Half-open: the right and bottom edges are outside.
    bool contains(float px, float py) const {
        return px >= x && px < x + width && py >= y && py < y + height;
    }
    // Whether the two share any area (edges that only touch do not).
    bool meets(const Rect& o) const {
        return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
    }
};

struct FontSpec {
    std::u16string family;
    float size = 13;
    int weight = 400;  // 400 regular, 500 medium, 600 semibold, 700 bold
    bool italic = false;
    float letterSpacing = 0;  // extra advance after every character, DIPs
    bool caps = false;

    bool operator<(const FontSpec& o) const;
};

// Two specs that draw alike (neither orders before the other).
inline bool sameFont(const FontSpec& a, const FontSpec& b) {
    return !(a < b) && !(b < a);
}

enum TextAlign { kAlignLeft = 0, kAlignCentre = 1, kAlignRight = 2 };

// Lines drawn with a piece of text (drawUtf8), as flags.
enum TextDecoration { kUnderline = 1, kStrikeThrough = 2 };

// What a frame drew where: the box a piece of text or an icon covers once its clips are applied (the
// text's own extent, not the box it was given), with the text or the icon's name. Tests look for
// labels drawn over each other with it.
struct DrawnMark {
    Rect box;
    std::u16string text;
};

struct FontMetrics {
    float ascent = 0;
    float descent = 0;
    float xHeight = 0;
};

class Canvas {
public:
    Canvas();
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // Life. A window canvas draws into the context its paint message carries (setFrame); an image canvas
    // into its own picture of a fixed pixel size, made by useImage.
    bool attach(WindowHandle window);
    void setDpi(float dpi);
    void resize(int widthPx, int heightPx);
    void setFrame(void* drawContext);
    bool useImage(int widthPx, int heightPx, float dpi);
    bool beginDraw();
    void endDraw();
    // Image canvases: the next frame draws only inside these rectangles (device pixels) and everything else
    // keeps its pixels, as a window's frame is clipped to what was invalidated. No rectangle: it draws
    // nothing.
    void clipNextFrame(const std::vector<PixelRect>& rects);
    // The device pixels a rectangle (DIPs) touches, with a DIP of margin all round for the blended edges of
    // what is drawn at its border: what to invalidate to have it drawn again.
    PixelRect coveringPixels(Rect r) const;
    void discardDevice();

    // Kept pictures (kept_picture.h). placePicture gives the picture the device pixels a rectangle (DIPs)
    // covers in the frame; `kept` tells that it still holds what it held (the same pixels, the same kind of
    // surface). False, the picture let go, when the frame is not plainly scaled or there is none.
    bool placePicture(KeptPicture& picture, Rect r, bool& kept);
    // The picture's pixels moved up by dy DIPs (down when negative); what comes in is clear. A move of
    // whole device pixels keeps them exactly as they were drawn.
    void scrollPicture(KeptPicture& picture, float dy);
    // From here to endPicture everything is drawn into the picture, in the frame's coordinates, clipped
    // to the box (DIPs), which is cleared first.
    bool beginPicture(KeptPicture& picture, Rect box);
    void endPicture();
    // The picture laid over the frame at its place (over the picture being drawn into, between
    // beginPicture and endPicture).
    void drawPicture(const KeptPicture& picture);
    // The same for a picture whose every pixel inside `box` (DIPs) is opaque: copied rather than blended
    // where the box lies on whole device pixels.
    void drawOpaquePicture(const KeptPicture& picture, Rect box);
    // A frame whose marks are recorded draws everything itself.
    bool recordingMarks() const { return marks != nullptr; }
    // While a key is given, the drawing calls draw nothing and add themselves to it instead: a part of the
    // frame whose calls come out the same draws the same pixels (KeptBackdrop::paintListed). Null draws
    // again.
    void listCalls(BackdropKey* key) { listing = key; }
    bool listingCalls() const { return listing != nullptr; }

    // Image canvases: a pixel as 0xAARRGGBB (premultiplied), and the picture as PNG.
    std::uint32_t pixel(int x, int y) const;
    bool savePng(const std::string& path) const;

    // Shapes.
    void clear(Color c);
    void fillRect(Rect r, Color c);
    void fillRound(Rect r, float radius, Color c);
    void strokeRound(Rect r, float radius, Color c, float width);
    void line(float x1, float y1, float x2, float y2, Color c, float width);
    void fillCircle(float cx, float cy, float radius, Color c);
    void pushClip(Rect r);
    void popClip();
    // The box, in the current coordinates, outside which nothing drawn now would show (the frame's clip,
    // the pushed clips); empty when there is no frame.
    Rect clipBounds() const;
    // Maps what is drawn until popTransform: a point p lands where (offset + scale * p) did before.
    void pushTransform(float dx, float dy, float scale);
    void popTransform();
    void drawLogo(float x, float y, float height, float opacity);
    // A picture of premultiplied 0xAARRGGBB pixels (row by row, no padding), scaled into the rectangle.
    // The pixels need only live for the call. Pictures wider or taller than kMaxPictureSide are not drawn.
    static constexpr int kMaxPictureSide = 32767;
    void drawPixels(const std::uint32_t* pixels, int width, int height, Rect dest);

    // Text.
    PangoFontDescription* textFormat(const FontSpec& font);
    void drawText(std::u16string_view text, Rect r, const FontSpec& font, Color c, int align, bool vcentre,
                  bool ellipsis, bool wrap);
    float measureText(std::u16string_view text, const FontSpec& font);
    float measureWrapped(std::u16string_view text, const FontSpec& font, float width);

    // UTF-8 text on one line at its natural size, for documents that bring their own fonts: measured, and
    // drawn with its top-left at (x, y) and the TextDecoration flags. The canvas's letter spacing and caps
    // are not applied.
    float measureUtf8(std::string_view text, const FontSpec& font);
    void drawUtf8(std::string_view text, float x, float y, const FontSpec& font, Color c, int decoration);
    FontMetrics fontMetrics(const FontSpec& font);
    // Lets go of what the canvas keeps for these fonts (a document that brought its own is gone); a later
    // use makes them again. The number of fonts kept, for tests.
    void dropFonts(const std::vector<FontSpec>& fonts);
    size_t fontsKept() const { return formats.size(); }
    // Whether a font family of that name (any letter case) is installed or built in.
    static bool hasFontFamily(std::string_view family);

    // Icons (24-unit box artwork from the icon table).
    void drawIcon(std::string_view name, float x, float y, float size, Color c, float strokeWidth, bool fill);
    const SvgPath* iconGeometry(std::string_view name, bool fill);

    // The built-in fonts, process-wide: each file is added to a private font configuration, which then
    // joins the system's fonts. Windows paint only once this has been built. Fonts that are missing or
    // unreadable are named in one line of the activity log (and on the standard error), and the collection
    // is built without them: the system's fonts then draw those families.
    static bool addFont(const std::string& path);
    static bool buildFontCollection();
    static bool fontsReady();
    static bool loadBuiltinFonts();  // the ten fonts from the resources folder's "fonts"
    static bool loadBuiltinFonts(const std::string& folder);

    float dpi = 96;

    // When set, every text and icon drawn from now on adds its mark to the list; null stops it.
    void recordMarks(std::vector<DrawnMark>* sink) { marks = sink; }

    // Layouts of the labels drawn and measured lately, kept between frames (most of a frame's texts are
    // those of the last). The number kept, for tests.
    size_t layoutsKept() const { return keptLayouts.size() + olderLayouts.size(); }

private:
    friend class CanvasLayout;  // kept layouts of the text boxes, made and drawn like the canvas's own

    // How a label is laid out: its text and font, and for a boxed label its width, alignment and whether
    // it wraps or ends in an ellipsis.
    struct LayoutKey {
        std::u16string text;
        FontSpec font;
        int width = -1;  // Pango units; -1 unboxed
        int mode = 0;    // alignment, +4 ellipsis, +8 wrap
        bool operator==(const LayoutKey& o) const;
    };
    struct LayoutKeyHash {
        size_t operator()(const LayoutKey& k) const;
    };
    struct KeptLayout {
        PangoLayout* layout = nullptr;
        float width = 0;  // logical extents, DIPs
        float height = 0;
    };
    using LayoutMap = std::unordered_map<LayoutKey, KeptLayout, LayoutKeyHash>;
    // An icon drawn once into a coverage mask at a device size and a quarter-pixel phase, then painted in
    // any colour: stroking the artwork again for every icon of every frame would cost most of a frame.
    struct IconMaskKey {
        std::string name;
        bool fill;
        int strokeWidth;  // 1/64 units
        int size;         // device pixels, 1/64
        int phaseX, phaseY;
        bool operator<(const IconMaskKey& o) const;
    };
    struct IconMask {
        cairo_surface_t* mask = nullptr;
        int pad = 0;
    };
    void traceIcon(cairo_t* cr, const SvgPath* stroke, const SvgPath* filled, float strokeWidth, bool fill);
    void dropIconMasks();
    // The label's layout, kept or made; null when the font can't be had. Long texts are made for the call
    // alone: `owned` is then set and the caller unrefs the layout.
    const KeptLayout* labelLayout(std::u16string_view text, const FontSpec& font, int width, int mode,
                                  KeptLayout& owned);
    void dropLayouts(LayoutMap& map);

    PangoLayout* layoutFor(std::u16string_view text, const FontSpec& font, bool styled);
    PangoLayout* scratchLayout(std::string_view text, const FontSpec& font);
    PangoFont* loadedFont(const FontSpec& font);
    void setColor(Color c);
    void unwindFrame();
    // While calls are listed (listCalls): adds this one, its values, text and font to the key and returns
    // true, so that the caller draws nothing.
    bool listed(char call, std::initializer_list<float> values, std::string_view bytes = {},
                const FontSpec* font = nullptr);
    // The same for a call whose pixels its values don't tell (a text box's kept layout): it never matches.
    bool listedUnlike();

    WindowHandle hwnd = 0;
    cairo_t* target = nullptr;
    cairo_surface_t* image = nullptr;  // an image canvas's picture
    bool ownsTarget = false;
    int frameDepth = 0;  // states saved in this frame: the frame's own, then one per clip or transform
    std::map<FontSpec, PangoFontDescription*> formats;
    std::map<std::string, std::unique_ptr<SvgPath>, std::less<>> icons;
    cairo_surface_t* logo = nullptr;
    bool logoFailed = false;
    PangoLayout* scratch = nullptr;              // reused by the UTF-8 text calls
    std::map<FontSpec, PangoFont*> loadedFonts;  // for shaping plain ASCII without a layout
    // Two generations: when the newer fills up it becomes the older and the older goes, so a label in use
    // stays (it moves up when drawn) and the memory stays bounded.
    LayoutMap keptLayouts;
    LayoutMap olderLayouts;
    std::map<IconMaskKey, IconMask> iconMasks;
    PangoContext* layoutContext = nullptr;  // the context the kept layouts were made in
    std::vector<PixelRect> nextFrameClip;   // image canvases: what the next frame is clipped to
    bool nextFrameClipped = false;
    std::vector<DrawnMark>* marks = nullptr;
    BackdropKey* listing = nullptr;
    std::uint64_t unlikeCalls = 0;
    void addMark(Rect box, std::u16string_view text);
    // The frame's context while a picture is drawn into (beginPicture).
    struct FrameState {
        cairo_t* target = nullptr;
        bool ownsTarget = false;
        int frameDepth = 0;
    };
    FrameState pictureFrame;
    bool inPicture = false;
    int pictureLeft = 0, pictureTop = 0;  // the frame's device pixel at the drawn-into picture's corner
};

}  // namespace kivo
