#pragma once
// The kept layout of a text area: its text cut into blocks, one per paragraph (a very long paragraph into
// several), each laid out on its own when first needed. After an edit only the blocks the change touched
// are laid out again, so a keystroke costs the same in a short note and in a long message. A block not yet
// laid out counts with an estimated height until it is shown or asked about. The text itself stays the
// owner's: blocks are laid out from the text of the latest sync or replace(), which the owner keeps as it
// was until it tells of a change.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/canvas_layout.h"

namespace kivo {

// A line of the area's text, in the text's positions and the area's coordinates (from the text's top).
struct AreaLine {
    std::size_t start = 0;
    std::size_t length = 0;  // without the line break
    float top = 0;
    float height = 0;
    bool wrapped = false;  // ends without a line break and is not the last line
};

class AreaLayout {
public:
    // The longest block: a paragraph longer than this is laid out in pieces, each starting a new line.
    static constexpr std::size_t kBlockLength = 2048;

    AreaLayout() = default;
    // Copies start empty: a copy lays its own text out when it is first asked.
    AreaLayout(const AreaLayout&) {}
    AreaLayout& operator=(const AreaLayout&) {
        clear();
        return *this;
    }
    AreaLayout(AreaLayout&&) = default;
    AreaLayout& operator=(AreaLayout&&) = default;

    // Forgets everything: the next sync starts afresh.
    void clear();
    // Brings the blocks up to date with the text, the width (at least 20) and the font, laying out nothing
    // yet; false when the font cannot be loaded. The canvas lays out blocks until the next sync. A text
    // that the latest sync or replace() left as it was (the same buffer, the same length, no change told)
    // is taken as unchanged; any other is cut into blocks anew, as after a change of width.
    bool sync(Canvas& canvas, std::u16string_view text, float width, const FontSpec& font);
    // Whether `text` is the one the latest sync or replace() left (same buffer, same length).
    bool holds(std::u16string_view text) const {
        return !stale && text.data() == heldData && text.size() == heldSize;
    }
    // An edit whose range is known, made to a text this layout holds: [from, from + removed) of it became
    // `inserted` units, giving `text`. Only the blocks around the range are cut again.
    void replace(std::u16string_view text, std::size_t from, std::size_t removed, std::size_t inserted);
    // The text was changed in a way nobody described: the next sync cuts it anew.
    void forgetText() { stale = true; }
    bool valid() const { return ok; }
    float width() const { return layoutWidth; }

    // The total height, exact for the blocks laid out so far.
    float height();
    CaretBox caret(std::size_t pos);
    std::size_t hitTest(float x, float y);
    AreaLine lineAt(std::size_t pos);
    // Selection boxes of a range within the vertical band [top, bottom); a selected line break gives its
    // line a box of width 0 when nothing else on that line is selected.
    void boxes(std::size_t from, std::size_t to, float top, float bottom, std::vector<Rect>& out);
    // Draws the blocks meeting the band [top, bottom) with the text's top at y.
    void draw(float x, float y, float top, float bottom, Color c);
    // What drawing the text again would change since the latest draw: the band [top, bottom) of the text's
    // coordinates, bottom infinite when what lies below moved, top >= bottom when nothing changed. The
    // blocks an edit made are laid out first (when few) to learn whether it moved what follows.
    void changedBand(float& top, float& bottom);

    std::size_t blockCount() const { return blocks.size(); }
    std::size_t laidOutBlocks() const { return laidOut; }

private:
    struct Block {
        std::size_t start = 0;
        std::size_t length = 0;
        bool hardBreak = false;  // a line feed follows
        bool exact = false;      // the height is measured, not estimated
        float height = 0;
        std::unique_ptr<CanvasLayout> layout;
    };

    std::vector<Block> split(std::u16string_view text, std::size_t from, std::size_t to,
                             bool tailBreak) const;
    void splitAll(std::u16string_view text);
    float estimate(std::size_t length) const;
    std::size_t blockOf(std::size_t pos) const;
    std::size_t blockAtY(float y);
    void layOut(std::size_t i);
    void ensureTops();
    void hold(std::u16string_view text);
    void trim(std::size_t firstShown, std::size_t lastShown);
    void markChanged(float top, float bottom);
    void settleEdit(bool layOutNow);

    Canvas* canvas = nullptr;
    bool ok = false;
    float layoutWidth = -1;
    FontSpec layoutFont;
    float lineHeight = 0;
    float charWidth = 0;
    std::vector<Block> blocks;
    std::vector<float> tops;    // of every block, and the total height last
    std::size_t topsValid = 0;  // how many of `tops`, from the first, are up to date
    // The text of the latest sync or replace(), by its buffer and length: what blocks are laid out from.
    const char16_t* heldData = nullptr;
    std::size_t heldSize = 0;
    bool stale = false;  // changed since without a word of how
    std::size_t laidOut = 0;
    std::size_t shownFrom = 0;  // the blocks the latest draw showed, whose pictures are kept
    std::size_t shownTo = 0;
    // What changed since the latest draw (see changedBand); empty while changeTop >= changeBottom.
    float changeTop = 0;
    float changeBottom = 0;
    // The latest edit's new blocks [editFrom, editTo), whose heights are compared as a group with those of
    // the blocks they replaced (editHeight, from editTop) once they are laid out.
    bool editPending = false;
    std::size_t editFrom = 0;
    std::size_t editTo = 0;
    float editTop = 0;
    float editHeight = 0;
};

}  // namespace kivo
