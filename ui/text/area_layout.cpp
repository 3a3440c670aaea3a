#include "ui/text/area_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/text/text_classes.h"

namespace kivo {

namespace {

// Laid-out blocks kept beyond those around the view; past this the far ones are let go (their measured
// heights stay).
constexpr std::size_t kKeptLayouts = 512;
constexpr std::size_t kKeptAround = 128;

// An edit that made more blocks than this (a long paste) is not laid out to tell what it moved: everything
// below it counts as changed.
constexpr std::size_t kEditBlocksLaidOut = 8;

constexpr float kBelowAll = std::numeric_limits<float>::infinity();

// Device pixels around a line's ink that drawing it may touch: the picture's margin and its place rounded to
// whole pixels.
constexpr float kInkEdgePixels = 3;

}  // namespace

void AreaLayout::clear() {
    canvas = nullptr;
    ok = false;
    layoutWidth = -1;
    blocks.clear();
    tops.clear();
    topsValid = 0;
    heldData = nullptr;
    heldSize = 0;
    laidOut = 0;
    editPending = false;
    markChanged(0, kBelowAll);
}

std::vector<AreaLayout::Block> AreaLayout::split(std::u16string_view text, std::size_t from, std::size_t to,
                                                 bool tailBreak) const {
    std::vector<Block> out;
    std::size_t pos = from;
    while (true) {
        std::size_t lf = text.substr(0, to).find(u'\n', pos);
        std::size_t end = lf == std::u16string_view::npos ? to : lf;
        // The paragraph [pos, end), in pieces of at most kBlockLength, cut after a space where one is near.
        do {
            std::size_t cut = end;
            if (end - pos > kBlockLength) {
                cut = pos + kBlockLength;
                std::size_t back = cut;
                while (back > cut - 256 && !isTextSpace(text[back - 1])) --back;
                cut = back > cut - 256 ? back : lastCaretStopWithin(text, pos, cut);
            }
            Block b;
            b.start = pos;
            b.length = cut - pos;
            b.hardBreak = cut == end && (lf != std::u16string_view::npos || tailBreak);
            b.height = estimate(b.length);
            out.push_back(std::move(b));
            pos = cut;
        } while (pos < end);
        if (lf == std::u16string_view::npos) break;
        pos = lf + 1;
    }
    return out;
}

float AreaLayout::estimate(std::size_t length) const {
    float perLine = std::max(1.0f, std::floor(layoutWidth / std::max(charWidth, 1.0f)));
    return std::max(1.0f, std::ceil(static_cast<float>(length) / perLine)) * lineHeight;
}

bool AreaLayout::sync(Canvas& c, std::u16string_view text, float width, const FontSpec& font) {
    canvas = &c;
    width = std::max(width, 20.0f);
    if (layoutWidth < 0 || std::fabs(layoutWidth - width) >= 0.25f || !sameFont(font, layoutFont) ||
        blocks.empty()) {
        // A new width or font: every block is laid out again when needed.
        layoutWidth = width;
        layoutFont = font;
        CanvasLayout sample(c, u"The quick brown fox jumps over the lazy dog", font, -1, false);
        ok = sample.valid();
        lineHeight = ok ? sample.height() : 1.3f * font.size;
        charWidth = ok ? sample.width() / 43 : 0.5f * font.size;
        splitAll(text);
        return ok;
    }
    // The area's own edits tell their range (replace); a text changed otherwise is cut into blocks again.
    // No copy of the text is kept to compare it with: in a long text that copy cost as much memory as the
    // text, and a paste or a keystroke had to be made to it as well.
    if (!holds(text)) splitAll(text);
    return ok;
}

void AreaLayout::splitAll(std::u16string_view text) {
    blocks.clear();
    laidOut = 0;
    blocks = split(text, 0, text.size(), false);
    topsValid = 0;
    editPending = false;
    markChanged(0, kBelowAll);
    hold(text);
}

void AreaLayout::hold(std::u16string_view text) {
    heldData = text.data();
    heldSize = text.size();
    stale = false;
}

void AreaLayout::replace(std::u16string_view text, std::size_t p, std::size_t removed, std::size_t inserted) {
    const std::size_t oldLen = heldSize, newLen = text.size();
    if (blocks.empty() || p + removed > oldLen || newLen + removed != oldLen + inserted) {
        // Not an edit of the kept text: the next sync cuts it anew.
        forgetText();
        return;
    }
    // Only the blocks that hold the changed range are cut and laid out again.
    std::size_t first = blockOf(p), last = blockOf(p + removed);
    std::size_t from = blocks[first].start;
    std::size_t to = blocks[last].start + blocks[last].length + newLen - oldLen;
    std::vector<Block> fresh = split(text, from, to, blocks[last].hardBreak);
    settleEdit(false);  // an earlier edit nobody looked at yet
    ensureTops();
    editTop = tops[first];
    // Summed as the new blocks' heights will be: far down a long text, the difference of two tops has lost
    // the fractions of a pixel that tell an unchanged height from a changed one.
    editHeight = 0;
    for (std::size_t i = first; i <= last; ++i) editHeight += blocks[i].height;
    markChanged(editTop, editTop + editHeight);
    editPending = true;
    editFrom = first;
    editTo = first + fresh.size();
    for (std::size_t i = first; i <= last; ++i)
        if (blocks[i].layout) --laidOut;
    if (fresh.size() == last + 1 - first) {
        // As many blocks as before (a keystroke): each new one stands in with its old one's height until
        // laid out, so nothing below moves unless a height really changes.
        for (std::size_t k = 0; k < fresh.size(); ++k) {
            fresh[k].height = blocks[first + k].height;
            blocks[first + k] = std::move(fresh[k]);
        }
    } else {
        blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(first),
                     blocks.begin() + static_cast<std::ptrdiff_t>(last + 1));
        blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(first),
                      std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
        topsValid = std::min(topsValid, first + 1);
    }
    if (newLen != oldLen)
        for (std::size_t i = editTo; i < blocks.size(); ++i)
            blocks[i].start = blocks[i].start + newLen - oldLen;
    hold(text);
}

std::size_t AreaLayout::blockOf(std::size_t pos) const {
    // The last block starting at or before the position: a position at the end of a paragraph belongs to
    // it, one at a soft cut to the piece that follows.
    auto it = std::upper_bound(blocks.begin(), blocks.end(), pos,
                               [](std::size_t p, const Block& b) { return p < b.start; });
    return it == blocks.begin() ? 0 : static_cast<std::size_t>(it - blocks.begin()) - 1;
}

void AreaLayout::ensureTops() {
    // Only the tops after the first block whose height or place changed are summed again.
    const std::size_t n = blocks.size();
    if (topsValid > n && tops.size() == n + 1) return;
    tops.resize(n + 1);
    std::size_t i = std::min(topsValid > 0 ? topsValid - 1 : 0, n);
    float y = tops[i];
    if (i == 0) y = 0;
    for (; i < n; ++i) {
        tops[i] = y;
        y += blocks[i].height;
    }
    tops[n] = y;
    topsValid = n + 1;
}

void AreaLayout::layOut(std::size_t i) {
    Block& b = blocks[i];
    if (b.layout || !canvas || !ok) return;
    b.layout = std::make_unique<CanvasLayout>(
        *canvas, std::u16string_view(heldData, heldSize).substr(b.start, b.length), layoutFont, layoutWidth,
        false);
    ++laidOut;
    float h = b.layout->height();
    b.exact = true;
    if (h != b.height && !(editPending && i >= editFrom && i < editTo)) {
        // A block shown with its estimated height: what follows it moves.
        ensureTops();
        markChanged(tops[i], kBelowAll);
    }
    if (h != b.height) {
        b.height = h;
        topsValid = std::min(topsValid, i + 1);
    }
}

std::size_t AreaLayout::blockAtY(float y) {
    ensureTops();
    auto it = std::upper_bound(tops.begin(), tops.end() - 1, y);
    std::size_t i = it == tops.begin() ? 0 : static_cast<std::size_t>(it - tops.begin()) - 1;
    // Laying a block out can change its height (never its top): move on while the point lies below it.
    while (true) {
        layOut(i);
        ensureTops();
        if (i + 1 >= blocks.size() || y < tops[i + 1]) return i;
        ++i;
    }
}

float AreaLayout::height() {
    if (blocks.empty()) return 0;
    ensureTops();
    return tops.back();
}

CaretBox AreaLayout::caret(std::size_t pos) {
    CaretBox c;
    if (!ok || blocks.empty()) return c;
    std::size_t i = blockOf(pos);
    layOut(i);
    ensureTops();
    const Block& b = blocks[i];
    c = b.layout->caret(std::min(pos - b.start, b.length));
    c.y += tops[i];
    return c;
}

std::size_t AreaLayout::hitTest(float x, float y) {
    if (!ok || blocks.empty()) return 0;
    std::size_t i = blockAtY(y);
    const Block& b = blocks[i];
    return b.start + b.layout->hitTest(x, y - tops[i]);
}

AreaLine AreaLayout::lineAt(std::size_t pos) {
    AreaLine out;
    if (!ok || blocks.empty()) return out;
    std::size_t i = blockOf(pos);
    layOut(i);
    ensureTops();
    const Block& b = blocks[i];
    int li = b.layout->lineAt(std::min(pos - b.start, b.length));
    const LineSpan& s = b.layout->line(li);
    out.start = b.start + s.start;
    out.length = s.length;
    out.top = tops[i] + s.top;
    out.height = s.height;
    out.wrapped = li + 1 < b.layout->lineCount() || (!b.hardBreak && i + 1 < blocks.size());
    return out;
}

void AreaLayout::boxes(std::size_t from, std::size_t to, float top, float bottom, std::vector<Rect>& out) {
    if (!ok || blocks.empty() || from >= to) return;
    for (std::size_t i = blockAtY(top); i < blocks.size(); ++i) {
        layOut(i);
        ensureTops();
        if (tops[i] >= bottom) break;
        const Block& b = blocks[i];
        std::size_t end = b.start + b.length;
        if (end < from || b.start >= to) continue;
        bool breakSelected = b.hardBreak && from <= end && to > end;
        std::size_t mark = out.size();
        b.layout->rangeBoxes(std::max(from, b.start) - b.start, std::min(to, end) - b.start, breakSelected,
                             out);
        for (std::size_t k = mark; k < out.size(); ++k) out[k].y += tops[i];
    }
}

void AreaLayout::draw(float x, float y, float top, float bottom, Color c) {
    if (!ok || blocks.empty() || !canvas) return;
    // Only the lines whose ink meets the frame's clip are drawn (a keystroke's frame is a row or two), with
    // a margin for the pixels around the ink that drawing it blends and rounds into.
    const Rect clip = canvas->clipBounds();
    const float edge = kInkEdgePixels * 96 / std::max(canvas->dpi, 1.0f);
    const float clipTop = clip.y - y - edge, clipBottom = clip.y + clip.height - y + edge;
    std::size_t first = blockAtY(top), i = first;
    for (; i < blocks.size(); ++i) {
        layOut(i);
        ensureTops();
        if (tops[i] >= bottom) break;
        blocks[i].layout->draw(*canvas, x, y + tops[i], c, clipTop - tops[i], clipBottom - tops[i]);
    }
    // Pictures are kept only for what is shown.
    for (std::size_t k = shownFrom; k < std::min(shownTo, blocks.size()); ++k)
        if ((k < first || k >= i) && blocks[k].layout) blocks[k].layout->releasePicture();
    shownFrom = first;
    shownTo = i;
    trim(first, i);
    // Everything is now drawn as it is.
    editPending = false;
    changeTop = changeBottom = 0;
}

void AreaLayout::markChanged(float top, float bottom) {
    if (changeTop >= changeBottom) {
        changeTop = top;
        changeBottom = bottom;
    } else {
        changeTop = std::min(changeTop, top);
        changeBottom = std::max(changeBottom, bottom);
    }
}

void AreaLayout::settleEdit(bool layOutNow) {
    if (!editPending) return;
    if (layOutNow && editTo - editFrom <= kEditBlocksLaidOut)
        for (std::size_t i = editFrom; i < editTo; ++i) layOut(i);
    float height = 0;
    bool exact = true;
    for (std::size_t i = editFrom; i < editTo; ++i) {
        height += blocks[i].height;
        exact = exact && blocks[i].exact;
    }
    editPending = false;
    // Of the same height, the new blocks changed only their own rows; else everything below them moved.
    markChanged(editTop, exact && height == editHeight ? editTop + height : kBelowAll);
}

void AreaLayout::changedBand(float& top, float& bottom) {
    settleEdit(true);
    top = changeTop;
    bottom = changeBottom;
}

void AreaLayout::trim(std::size_t firstShown, std::size_t lastShown) {
    if (laidOut <= kKeptLayouts) return;
    std::size_t lo = firstShown > kKeptAround ? firstShown - kKeptAround : 0;
    std::size_t hi = lastShown + kKeptAround;
    for (std::size_t i = 0; i < blocks.size(); ++i)
        if ((i < lo || i > hi) && blocks[i].layout) {
            blocks[i].layout.reset();
            --laidOut;
        }
}

}  // namespace kivo
