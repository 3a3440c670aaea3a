#pragma once
// A piece of UTF-16 text laid out once by the canvas and kept, for the text boxes: one paragraph (no line
// feed inside), on one line or wrapped at a width. Everything is asked in UTF-16 positions, mapped exactly
// to the shaper's UTF-8 byte indices; the caret stops only between grapheme clusters, so a surrogate pair
// or a letter with its combining marks is never split. Coordinates are DIPs from the layout's top-left.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ui/canvas.h"

namespace kivo {

struct CaretBox {
    float x = 0;
    float y = 0;
    float height = 0;
};

// One line of the layout: its text range and its logical box.
struct LineSpan {
    std::size_t start = 0;
    std::size_t length = 0;
    float top = 0;
    float height = 0;
};

class CanvasLayout {
public:
    // `wrapWidth` below 0 keeps the text on one line. `styled` applies the font's capitals and letter
    // spacing as Canvas::drawText does.
    CanvasLayout(Canvas& canvas, std::u16string_view text, const FontSpec& font, float wrapWidth,
                 bool styled);
    ~CanvasLayout();
    CanvasLayout(const CanvasLayout&) = delete;
    CanvasLayout& operator=(const CanvasLayout&) = delete;

    // False when the font could not be loaded: every answer is then the empty one.
    bool valid() const { return layout != nullptr; }
    std::size_t length() const { return bytes.size() - 1; }
    float width() const { return logicalWidth; }
    float height() const { return logicalHeight; }

    // Where the caret of a position is drawn: the leading edge of the cluster at it, on its line.
    CaretBox caret(std::size_t pos) const;
    // The caret position nearest to a point; exactly halfway between two, the smaller position.
    std::size_t hitTest(float x, float y) const;

    bool isCaretStop(std::size_t pos) const { return pos < stops.size() && stops[pos]; }
    // The caret stop after or before a position (the length and 0 at the ends), and the one at or before.
    std::size_t nextStop(std::size_t pos) const;
    std::size_t previousStop(std::size_t pos) const;
    std::size_t stopAtOrBefore(std::size_t pos) const;

    int lineCount() const { return static_cast<int>(lines.size()); }
    const LineSpan& line(int i) const { return lines[i]; }
    // The line holding a position: the first whose end lies after it, else the last.
    int lineAt(std::size_t pos) const;

    // The boxes covering a range, one or more per line it touches (more where the text changes
    // direction). `withBreak` tells that the line break after the text is selected too: when nothing else
    // of the last line is, that line gets a box of width 0 at its end.
    void rangeBoxes(std::size_t from, std::size_t to, bool withBreak, std::vector<Rect>& out) const;

    // Draws with the text's top-left at (x, y), placed on whole device pixels. The first draw goes straight
    // onto the target; text drawn again unchanged into pixels in memory comes from a picture kept from the
    // second draw on. Only the lines whose ink meets the band [bandTop, bandBottom) (from the text's top)
    // are drawn.
    void draw(Canvas& canvas, float x, float y, Color c, float bandTop = -kNoBand,
              float bandBottom = kNoBand) const;
    static constexpr float kNoBand = 1e30f;
    // Lets the kept picture go (it is made again at the next draw).
    void releasePicture() const;

private:
    std::size_t byteOf(std::size_t pos) const { return bytes[pos < bytes.size() ? pos : bytes.size() - 1]; }
    std::size_t posOf(std::size_t byte) const;
    float lineX(std::size_t pos, bool trailing) const;

    PangoLayout* layout = nullptr;
    std::vector<std::uint32_t> bytes;  // UTF-8 offset of every UTF-16 position (the text's end included)
    std::vector<bool> stops;           // caret stops, by UTF-16 position
    std::vector<LineSpan> lines;
    // Per line with ink: its inked part (with its logical rows), from the layout's origin, and where the line
    // starts (its logical left, which is not 0 for a right-to-left line placed at the right) and its
    // baseline.
    struct InkLine {
        Rect box;
        float x = 0;
        float baseline = 0;
        int line = 0;
    };
    std::vector<InkLine> inkLines;
    float logicalWidth = 0;
    float logicalHeight = 0;
    // The latest caret asked for (a keystroke asks the same one several times).
    mutable std::size_t caretPos = static_cast<std::size_t>(-1);
    mutable CaretBox caretBox;

    // The kept picture: premultiplied pixels of the text in one colour at one device scale (colour glyphs
    // keep their colours), and where its top-left lies from the text's origin, in device pixels.
    mutable cairo_surface_t* picture = nullptr;
    mutable double pictureScale = 0;
    mutable Color pictureColor;
    mutable int pictureX = 0;
    mutable int pictureY = 0;
    mutable bool drawnBefore = false;  // the first draw (made without a picture) is done
};

// Caret stops of a text without laying it out (a window of text around the position is analysed): the
// grapheme cluster boundary after or before a position, and the one at or before or after it.
std::size_t caretStopAfter(std::u16string_view text, std::size_t pos);
std::size_t caretStopBefore(std::u16string_view text, std::size_t pos);
std::size_t caretStopAtOrBefore(std::u16string_view text, std::size_t pos);
std::size_t caretStopAtOrAfter(std::u16string_view text, std::size_t pos);
// The last caret stop in (from, to] looking no further than that range (`from` being a stop), for cutting
// a long text into pieces in bounded time; `to` itself when a single cluster fills the range (never inside
// a surrogate pair).
std::size_t lastCaretStopWithin(std::u16string_view text, std::size_t from, std::size_t to);

}  // namespace kivo
