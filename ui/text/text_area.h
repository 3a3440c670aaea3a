#pragma once
// The program's own multi-line plain-text editor: a record owned by the window that shows it (the compose
// body, the note body, descriptions, signatures). The window draws it every paint (Surface::textArea), keys
// reach it through Surface::keyInArea, typed characters and the mouse through the Surface base. Text is
// UTF-16 with LF as the only line break; positions count UTF-16 code units and always lie between whole
// characters. It wraps, scrolls vertically and keeps undo and redo.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/canvas.h"
#include "ui/text/area_layout.h"

namespace kivo {

// One step of undo or redo, kept as the edit rather than as a copy of the whole text: taking the step
// puts `text` in place of the units [from, from + length) and sets the caret and anchor.
struct UndoState {
    std::u16string text;
    std::uint64_t caret = 0;
    std::uint64_t anchor = 0;
    std::uint64_t from = 0;
    std::uint64_t length = 0;
    bool empty = true;  // no edit recorded yet: the step was just opened
};

// Undo keeps at most this many steps, and at most this many bytes of text over both stacks (a long
// message replaced again and again would otherwise be kept hundreds of times); the newest step is kept
// whatever its size.
inline constexpr std::size_t kUndoSteps = 300;
inline constexpr std::size_t kUndoBytes = 64u << 20;

// The edits made to an area's text since its owner last took them, as one range: the units
// [from, from + removed) of the text as it was then are now the units [from, from + added).
struct AreaEdits {
    std::size_t from = 0;
    std::size_t removed = 0;
    std::size_t added = 0;
    bool any = false;
};

struct TextArea {
    // LF line breaks, no CR, no control characters other than TAB and LF. An owner that changes it other
    // than through setText or the editing methods below, keeping its length, calls textChanged().
    std::u16string text;
    std::u16string hint;  // drawn while `text` is empty
    std::uint64_t caret = 0;
    std::uint64_t anchor = 0;  // the selection is min(caret, anchor) to max(caret, anchor)
    float scrollY = 0;
    Rect viewRect;            // where the latest paint drew the area
    bool placed = false;      // set by every draw; owners clear it before each paint
    bool modified = false;    // set by every edit, undo and redo; owners clear it when they load a text
    FontSpec font;            // the font of the latest draw
    bool followCaret = true;  // the next draw of a focused area scrolls the caret into view
    float preferredX = -1;    // kept while moving up and down through lines; -1 for none
    std::vector<UndoState> undoStack;  // oldest first
    std::vector<UndoState> redoStack;  // most recent last
    int lastEdit = 0;                  // 0 other, 1 typing one character, 2 deleting with Backspace or Delete
    AreaLayout layoutCache;

    void setText(std::u16string_view s);
    // The owner changed `text` itself: the next draw finds what changed by comparing (a change of length
    // is noticed without this).
    void textChanged() {
        layoutCache.forgetText();
        noteEdit(0, text.size(), text.size());
    }
    // The edits since the latest call (setText counts as one replacing everything), for an owner that
    // keeps something derived from the text up to date at the cost of the edit.
    AreaEdits takeEdits();
    bool insert(std::u16string_view s, bool typing);
    // The same for UTF-8 (ill-formed parts as U+FFFD), as the clipboard gives it.
    bool insertUtf8(std::string_view s, bool typing);
    bool deleteSelection();
    bool eraseSelection();
    bool backspace(bool word);
    bool deleteForward(bool word);
    bool undo();
    bool redo();
    // Opens a new step before an edit of `kind`, unless the edit continues the latest run of that kind.
    void pushUndo(int kind, bool force);
    void setCaret(std::size_t pos, bool extend);
    void moveCaret(int direction, bool word, bool extend);
    void moveLines(Canvas& canvas, int lines, bool extend);
    void lineHome(Canvas& canvas, bool extend);
    void lineEnd(Canvas& canvas, bool extend);
    void selectWordAt(std::size_t pos);
    void selectAll();
    // The kept layout at a width (at least 20), up to date with the text and font; null when the font
    // cannot be loaded.
    AreaLayout* layout(Canvas& canvas, float width);
    CaretBox caretRect(Canvas& canvas);
    std::size_t hitTest(Canvas& canvas, float x, float y);
    float contentHeight(Canvas& canvas, float width);
    float scrollBy(float delta, float viewHeight);
    void draw(Canvas& canvas, Rect view, const FontSpec& f, Color textColor, Color hintColor,
              Color selectionColor, bool focused, bool caretShown);
    // What the next draw (focused and showing the caret or not) changes against the latest one, in the
    // window's DIPs: the rows an edit changed (down to the view's bottom when it moved what follows), the
    // caret's old and new places, the rows whose selection changed; the whole view when it scrolls. Empty
    // when nothing changes. Drawing only that part again leaves the window as a whole draw would.
    Rect damage(Canvas& canvas, bool focused, bool caretShown);

    bool hasSelection() const { return caret != anchor; }
    std::u16string selectedText() const;
    // Set by a draw that scrolled otherwise than the latest damage() foresaw: the whole view must be drawn
    // again. The owner of the paint clears it.
    bool viewStale = false;
    // The height of the view the latest draw drew anew; the rest came from the picture kept of the view
    // (a scroll moves it and draws only the rows that come into sight).
    float drawnAnew = 0;
    // Bytes of text the two undo stacks hold.
    std::size_t undoBytes() const { return undoTextUnits * sizeof(char16_t); }

private:
    // What the latest draw showed, to tell what the next one changes.
    struct Shown {
        bool valid = false;
        float scroll = 0;
        bool focused = false;
        bool caret = false;  // the caret was drawn, at caretBox (the text's coordinates)
        bool hint = false;
        CaretBox caretBox;
        std::size_t from = 0;  // the selection
        std::size_t to = 0;
    };
    // A box in the text's coordinates; empty while top >= bottom.
    struct Box {
        float left = 0;
        float right = 0;
        float top = 0;
        float bottom = 0;
    };
    // The colours, font and place the kept picture of the view was drawn with.
    struct PictureKey {
        Rect view;
        FontSpec font;
        Color text, hint, selection;
        bool operator==(const PictureKey& o) const;
    };
    // The scroll the next draw shows, on whole device pixels of `pixel` DIPs.
    float scrollFor(AreaLayout& l, float viewHeight, bool focused, float pixel) const;
    // What the next draw changes against the latest one other than by scrolling, in the text's
    // coordinates; false when everything must be drawn again.
    bool changesSince(AreaLayout& l, bool focused, bool caretShown, Box& changed);
    void drawView(Canvas& canvas, AreaLayout& l, Rect view, Color textColor, Color hintColor,
                  Color selectionColor, bool focused, bool caretShown);
    void clampPositions();
    void keepWithinBudget();
    void recordEdit(std::size_t from, std::size_t length, std::size_t inserted);
    bool takeStep(std::vector<UndoState>& from, std::vector<UndoState>& to);
    // An edit kept for undo; spliceText changes the text without keeping it.
    void replaceText(std::size_t from, std::size_t length, std::u16string_view with);
    void spliceText(std::size_t from, std::size_t length, std::u16string_view with);
    // The units [from, from + length) become `units` new ones, which `write` puts in place.
    void spliceText(std::size_t from, std::size_t length, std::size_t units,
                    const std::function<void(char16_t*)>& write);
    // Replaces the selection by `units` units that `write` puts in place; `oneTyped`: one typed character.
    bool insertUnits(std::size_t units, bool oneTyped, const std::function<void(char16_t*)>& write);
    // Widens `edits` by a change of the units [from, from + length) into `inserted` new ones.
    void noteEdit(std::size_t from, std::size_t length, std::size_t inserted);
    AreaEdits edits;
    std::size_t undoTextUnits = 0;
    Shown shown;
    float foreseenScroll = -1;  // the scroll the latest damage() foresaw for the next draw; -1 none
    KeptPicture picture;        // the view as the latest draw left it
    // The first draw goes straight onto the frame: a view shown once (a window's first frame) does not
    // pay for a picture; the picture is made by the next draw, when the area is drawn again.
    bool drawnBefore = false;
    PictureKey pictureKey;
};

// Carriage returns become line feeds (CR LF one), and control characters other than TAB and LF go.
std::u16string normaliseAreaText(std::u16string_view s);
// Whether a text is as normaliseAreaText leaves it.
bool isAreaText(std::u16string_view s);
// Word movement of an area: word characters run together, other characters stand alone, white space
// between words is passed over.
std::size_t areaWordLeft(std::u16string_view text, std::size_t pos);
std::size_t areaWordRight(std::u16string_view text, std::size_t length, std::size_t pos);

}  // namespace kivo
