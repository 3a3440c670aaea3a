/*
 * Tests the one-line edit field on three levels: as a bare record, drawn onto an image canvas, and
 * inside a headless window that is sent keys, characters and mouse messages. The record tests run
 * an operation and compare text, caret and anchor. The drawing tests compare pixels, or positions
 * from a CanvasLayout built with the same font. The window tests paint after each helper call, so
 * that the next input meets a field laid out for its current text.
 */
#include "ui/text/edit_field.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/ui/injected_input.h"
#include "tests/ui/test_owner.h"
#include "ui/canvas_layout.h"
#include "ui/surface.h"

namespace kivo {
namespace {

// One row of the table: the state before, the operation, and the state it must leave. The
// selection lies between anchor and caret, and either may be the greater. wantChanged is compared
// with what op returns.
struct Edit {
    const char* name;
    std::u16string text;
    std::uint64_t caret, anchor;
    std::function<bool(EditField&)> op;
    std::u16string wantText;
    std::uint64_t wantCaret, wantAnchor;
    bool wantChanged;
};

EditField fieldWith(const std::u16string& text, std::uint64_t caret, std::uint64_t anchor) {
    EditField f;
    f.text = text;
    f.caret = caret;
    f.anchor = anchor;
    return f;
}

// The string is captured by value, since the returned operation runs long after this call has
// ended. digitsOnly is set on the field just before the insertion, so a row needs no setup of its
// own.
auto insert(std::u16string s, bool digits = false) {
    return [s, digits](EditField& f) {
        f.digitsOnly = digits;
        return f.insert(s);
    };
}
// Moving the caret never counts as a change of text here, so the operation returns a fixed false
// to fit the table's wantChanged.
auto move(int dir, bool word, bool extend) {
    return [=](EditField& f) {
        f.moveCaret(dir, word, extend);
        return false;
    };
}
auto back(bool word) {
    return [word](EditField& f) { return f.backspace(word); };
}
auto forward(bool word) {
    return [word](EditField& f) { return f.deleteForward(word); };
}

// Positions count UTF-16 units, not characters: an emoji put in at 1 takes two units and leaves
// the caret at 3. In the Ctrl+Backspace row the caret starts at 10, two spaces and the four
// letters of "word" go, and "one " remains with the caret at 4.
TEST(EditField, EditsOnTheRecord) {
    const Edit cases[] = {
        {"digits keep only digits, in order", u"", 0, 0, insert(u"a1b2c3", true), u"123", 3, 3, true},
        {"letters only into digits change nothing", u"1234", 3, 1, insert(u"abc", true), u"1234", 3, 1,
         false},
        {"pasted lines are joined", u"ab", 2, 2, insert(u"one\r\ntwo\n"), u"abonetwo", 8, 8, true},
        {"control characters alone insert nothing", u"ab", 1, 1, insert(u"\t\x01"), u"ab", 1, 1, false},
        {"typing replaces the selection", u"hello world", 5, 0, insert(u"bye"), u"bye world", 3, 3, true},
        {"a pair is inserted whole", u"ab", 1, 1, insert(u"\U0001F600"), u"a\U0001F600b", 3, 3, true},
        {"a lone second half has nothing to join", u"ab", 1, 1, insert(u"\xDE00"), u"ab", 1, 1, false},
        {"Ctrl+Backspace takes the word and two spaces", u"one word  ", 10, 10, back(true), u"one ", 4, 4,
         true},
        {"Backspace at the start does nothing", u"ab", 0, 0, back(false), u"ab", 0, 0, false},
        {"Backspace removes a selection", u"abcdef", 1, 4, back(false), u"aef", 1, 1, true},
        {"Backspace removes a whole pair", u"a\U0001F600", 3, 3, back(false), u"a", 1, 1, true},
        {"Backspace removes a letter with its mark", u"xe\u0301", 3, 3, back(false), u"x", 1, 1, true},
        {"Delete removes a whole pair", u"\U0001F600x", 0, 0, forward(false), u"x", 0, 0, true},
        {"Ctrl+Delete takes the word and its spaces", u"ab  cd", 0, 0, forward(true), u"cd", 0, 0, true},
        {"Delete at the end does nothing", u"ab", 2, 2, forward(false), u"ab", 2, 2, false},
        {"Ctrl+Right lands on the next word", u"ab cd", 0, 0, move(1, true, false), u"ab cd", 3, 3, false},
        {"Ctrl+Left lands on the word's start", u"ab cd  ", 7, 7, move(-1, true, false), u"ab cd  ", 3, 3,
         false},
        {"Left collapses a selection to its start", u"abcdef", 5, 2, move(-1, false, false), u"abcdef", 2, 2,
         false},
        {"Right collapses a selection to its end", u"abcdef", 2, 5, move(1, false, false), u"abcdef", 5, 5,
         false},
        {"Shift+Left extends", u"abcdef", 5, 2, move(-1, false, true), u"abcdef", 4, 2, false},
        {"Right steps over a pair", u"\U0001F600b", 0, 0, move(1, false, false), u"\U0001F600b", 2, 2, false},
        {"Left steps over a combining sequence", u"ae\u0301", 3, 3, move(-1, false, false), u"ae\u0301", 1, 1,
         false},
        {"Left at the start stays", u"ab", 0, 0, move(-1, false, false), u"ab", 0, 0, false},
    };
    for (const Edit& c : cases) {
        SCOPED_TRACE(c.name);
        EditField f = fieldWith(c.text, c.caret, c.anchor);
        EXPECT_EQ(c.op(f), c.wantChanged);
        EXPECT_EQ(f.text, c.wantText);
        EXPECT_EQ(f.caret, c.wantCaret);
        EXPECT_EQ(f.anchor, c.wantAnchor);
    }
}

TEST(EditField, WordBoundariesUseWhiteSpaceOnly) {
    // From 0 the comma counts as part of the word, so the run "ab," ends at 3 and the space after
    // it is skipped too, giving 4. Going left from 4 takes the same two runs in reverse and ends
    // at 0.
    EXPECT_EQ(fieldWordRight(u"ab, cd", 6, 0), 4u);
    EXPECT_EQ(fieldWordRight(u"ab", 2, 2), 2u);
    EXPECT_EQ(fieldWordLeft(u"ab, cd", 4), 0u);
    EXPECT_EQ(fieldWordLeft(u"  ab", 2), 0u);
    // A no-break space joins words; an ideographic space separates them.
    EXPECT_EQ(fieldWordRight(u"a\u00a0b c", 5, 0), 4u);
    EXPECT_EQ(fieldWordRight(u"a\u3000b", 3, 0), 2u);
}

TEST(EditField, TheLengthIsBounded) {
    EditField f;
    std::u16string big(kFieldMaxLength + 10, u'x');
    // Ten units too many are cut off, yet the call returns true because some of the text went in.
    // Once the field is full, nothing fits and the result is false.
    EXPECT_TRUE(f.insert(big));
    EXPECT_EQ(f.text.size(), kFieldMaxLength);
    EXPECT_FALSE(f.insert(u"y"));
    // A pair never goes in by half.
    f.text.resize(kFieldMaxLength - 1);
    // The text was shortened behind the field's back, so caret and anchor must be brought back
    // inside it by hand. One unit is now free and a pair needs two, so the insertion is refused as
    // a whole.
    f.caret = f.anchor = f.text.size();
    EXPECT_FALSE(f.insert(u"\U0001F600"));
    EXPECT_EQ(f.text.size(), kFieldMaxLength - 1);
}

struct Painted {
    TestOwner owner;
    Canvas canvas;
    Painted() {
        EXPECT_TRUE(Canvas::loadBuiltinFonts());
        // At 96 DPI one DIP is one pixel, which lets the tests use box coordinates directly as
        // pixel coordinates.
        canvas.useImage(300, 60, 96);
    }
    void draw(EditField& f, Rect r, bool focused, bool caret = true) {
        canvas.beginDraw();
        canvas.clear({1, 1, 1, 1});
        // Text is black, the hint blue and the selection half-transparent red, so that a test can
        // tell them apart by the channels of a pixel.
        f.draw(canvas, r, font(), {0, 0, 0, 1}, {0, 0, 1, 1}, {1, 0, 0, 0.5f}, focused, caret);
        canvas.endDraw();
    }
    static FontSpec font() {
        FontSpec s;
        s.family = u"DM Sans";
        s.size = 14;
        return s;
    }
};

TEST(EditField, CaretByPositionGoesLeftExactlyHalfway) {
    Painted p;
    EditField f;
    f.text = u"iWWi";
    // caretAt measures with the field's own font; nothing is drawn in this test, so the font is
    // set by hand.
    f.font = Painted::font();
    CanvasLayout l(p.canvas, f.text, f.font, -1, true);
    float a = l.caret(1).x, b = l.caret(2).x;
    // The exact middle of the first W belongs to the caret on its left, and a tenth of a DIP
    // further on to the one on its right.
    EXPECT_EQ(f.caretAt(p.canvas, (a + b) / 2), 1u);
    EXPECT_EQ(f.caretAt(p.canvas, (a + b) / 2 + 0.1f), 2u);
    EXPECT_EQ(f.caretAt(p.canvas, -3), 0u);
    EXPECT_EQ(f.caretAt(p.canvas, 500), 4u);
    // The scrolled text is hit where it is shown.
    f.scrollX = b;
    // With the text scrolled by b, the view's x of 0 falls on b in the text, which is the caret at
    // 2.
    EXPECT_EQ(f.caretAt(p.canvas, 0), 2u);
    // In a password field the bullets are hit, but never half a pair of the real text.
    EditField pw;
    pw.password = true;
    pw.text = u"\U0001F600\U0001F600";
    pw.font = f.font;
    // One bullet stands for each code unit, so two emoji make four bullets.
    CanvasLayout bullets(p.canvas, u"\u2022\u2022\u2022\u2022", f.font, -1, true);
    // The nearest caret is 1, which would split the first pair, so the answer falls back to 0.
    // Position 2 lies between the pairs and is kept.
    EXPECT_EQ(pw.caretAt(p.canvas, bullets.caret(1).x + 0.5f), 0u);
    EXPECT_EQ(pw.caretAt(p.canvas, bullets.caret(2).x), 2u);
}

TEST(EditField, ScrollingKeepsTheCaretInsideAndComesBack) {
    Painted p;
    EditField f;
    Rect box{10, 10, 100, 30};
    for (int i = 0; i < 40; ++i) {
        f.insert(u"w");
        // The scroll position is brought up to date by drawing, so each inserted letter needs its
        // own draw before the caret's place is checked.
        p.draw(f, box, true);
        CanvasLayout l(p.canvas, f.text, Painted::font(), -1, true);
        float shown = l.caret(f.caret).x - f.scrollX;
        // The caret must end at least 2 DIPs before the box's right edge; the 0.01 only allows for
        // rounding.
        EXPECT_LE(shown, box.width - 2 + 0.01f);
        EXPECT_GE(shown, 0);
    }
    EXPECT_GT(f.scrollX, 100);
    while (f.backspace(false)) p.draw(f, box, true);
    // backspace returns false once the text is empty, which ends the loop. The last draw therefore
    // showed an empty field, and no scroll may be left over from the long text.
    EXPECT_EQ(f.scrollX, 0);
}

// Pixels of the canvas as one string, for comparing two drawings.
std::string pixels(Canvas& c) {
    std::string out;
    // These bounds are the size of the image that Painted makes and must change together with it.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 300; ++x) out += std::to_string(c.pixel(x, y)) + ",";
    return out;
}

TEST(EditField, DrawsHintCaretSelectionAndBullets) {
    Painted p;
    EditField f;
    f.hint = u"Search mail and more words than fit in this narrow box";
    Rect box{20, 10, 120, 30};
    p.draw(f, box, true);
    // The hint in blue, cut before the box's end; the caret at the left edge in black.
    bool blue = false;
    for (int x = 20; x < 140; ++x)
        for (int y = 10; y < 40; ++y) {
            std::uint32_t px = p.canvas.pixel(x, y);
            // Blue is the low byte and red the third. Asking for much blue and little red rules
            // out both the white background and black ink.
            if ((px & 0xFF) > 0xC0 && ((px >> 16) & 0xFF) < 0x60) blue = true;
        }
    EXPECT_TRUE(blue);
    EXPECT_EQ(p.canvas.pixel(20, 25) & 0xFFFFFF, 0u);
    // The box ends at x = 140, so a hint that was not cut would be able to reach this pixel.
    EXPECT_EQ(p.canvas.pixel(150, 25) & 0xFFFFFF, 0xFFFFFFu);
    // Without the caret phase the left edge is the hint's, not black.
    p.draw(f, box, true, false);
    EXPECT_NE(p.canvas.pixel(20, 25) & 0xFFFFFF, 0u);

    // A selection is a band in the selection colour (red over white).
    f.text = u"mmmm";
    f.anchor = 0;
    f.caret = 2;
    p.draw(f, box, true, false);
    // Row 16 is nine pixels above the box's middle, and x = 21 is just inside its left edge, so
    // the band is seen without ink over it.
    std::uint32_t band = p.canvas.pixel(21, 25 - 9);
    EXPECT_EQ((band >> 16) & 0xFF, 0xFFu);
    // Half-transparent red over white leaves the red channel full and about 0x80 in blue, well
    // below this limit.
    EXPECT_LT(band & 0xFF, 0xC0u);
    // Not focused: no band.
    p.draw(f, box, false, false);
    EXPECT_EQ(p.canvas.pixel(21, 25 - 9) & 0xFFFFFF, 0xFFFFFFu);

    // A password shows as bullets, exactly as the bullets themselves would.
    EditField pw;
    pw.password = true;
    pw.text = u"secret";
    p.draw(pw, box, false);
    std::string hidden = pixels(p.canvas);
    EditField dots;
    dots.text = u"\u2022\u2022\u2022\u2022\u2022\u2022";
    // Same box, same font and no focus, so only the glyphs could make the two pictures differ.
    p.draw(dots, box, false);
    EXPECT_EQ(hidden, pixels(p.canvas));
}

// A window with two fields, as the PIN screen has them.
class FieldWindow : public Surface {
public:
    using Surface::Surface;
    EditField name;
    EditField pin;
    int changes = 0;
    std::vector<int> fieldKeys;
    std::vector<int> keys;

    static Rect nameBox() { return {20, 20, 300, 36}; }
    static Rect pinBox() { return {20, 80, 300, 36}; }

    void paint() override {
        if (!canvas.beginDraw()) return;
        // Hit areas and placed flags start afresh with each paint. The name field is drawn first,
        // and the mouse test relies on its area being hots[0].
        hots.clear();
        name.placed = pin.placed = false;
        const Theme& t = theme();
        canvas.clear(t[Role::background]);
        // The mouse test repeats this font and the padding of 12 to work out where letters stand,
        // so change them in both places.
        editField(name, nameBox(), 6, t[Role::panel], t[Role::line], t[Role::accent], t[Role::text],
                  t[Role::muted], bodyFont(14, 400), 12, 12);
        editField(pin, pinBox(), 6, t[Role::panel], t[Role::line], t[Role::accent], t[Role::text],
                  t[Role::muted], bodyFont(22, 700), 16, 12);
        drawOverlays();
        canvas.endDraw();
    }
    void onFieldChanged(EditField*) override { ++changes; }
    // The key is recorded before the focus moves. Shift is not looked at, so Tab goes to the other
    // field in either direction.
    void onFieldKey(EditField* f, int key) override {
        fieldKeys.push_back(key);
        if (key == kKeyTab) focusField(f == &name ? &pin : &name);
    }
    void onKey(int key, bool, bool) override { keys.push_back(key); }
};

struct Window {
    TestOwner owner;
    // Declared after owner, which it is built from, so the owner exists first and outlives the
    // window.
    FieldWindow w{owner};
    Window() {
        EXPECT_TRUE(Canvas::loadBuiltinFonts());
        EXPECT_NE(createHeadlessWindow(&w, 400, 200, 96), 0u);
        w.canvas.useImage(400, 200, 96);
        // The flags and the hint are in place before the first paint, so no frame shows the PIN
        // field without them.
        w.pin.password = w.pin.digitsOnly = true;
        w.pin.hint = u"PIN";
        w.paint();
    }
    void key(int k, bool ctrl = false, bool shift = false) {
        test::sendKey(w.hwnd, k, ctrl, shift);
        w.paint();
    }
    void type(std::u16string s) {
        test::sendChars(w.hwnd, s);
        w.paint();
    }
    void mouse(MsgCode code, float x, float y, bool shift = false) {
        WindowMessage m;
        m.code = code;
        // Messages carry whole pixels and the fraction is cut. Callers that aim just right of a
        // caret add 1 to its x, so the cut cannot put the press left of it.
        m.x = int(x);
        m.y = int(y);
        m.shift = shift;
        deliverMessage(w.hwnd, m);
        w.paint();
    }
};

TEST(EditField, KeysAndCharactersInAWindow) {
    Window t;
    Rect box = FieldWindow::nameBox();
    t.mouse(MsgCode::leftDown, box.x + 20, box.y + 10);
    t.mouse(MsgCode::leftUp, box.x + 20, box.y + 10);
    ASSERT_EQ(t.w.focusedField, &t.w.name);
    // Seven units stand before the emoji, two form it and three follow, hence the 12 changes
    // expected below.
    t.type(u"h\u00e9llo w\U0001F600rld");
    EXPECT_EQ(t.w.name.text, u"h\u00e9llo w\U0001F600rld");
    EXPECT_EQ(t.w.changes, 12);  // one per code unit
    t.type(u"\x01\x7f");         // control characters insert nothing
    EXPECT_EQ(t.w.changes, 12);

    t.key(kKeyHome, false, true);  // Shift+Home selects to the start
    EXPECT_EQ(t.w.name.anchor, t.w.name.text.size());
    EXPECT_EQ(t.w.name.caret, 0u);
    t.key(kKeyEnd, true);  // Ctrl+End goes to the end like End
    EXPECT_EQ(t.w.name.caret, t.w.name.text.size());
    EXPECT_EQ(t.w.name.anchor, t.w.name.caret);
    // The word before the caret goes, emoji included, and the space in front of it stays.
    t.key(kKeyBackspace, true);
    EXPECT_EQ(t.w.name.text, u"h\u00e9llo ");

    // Letters without Ctrl are taken and do nothing more; with Ctrl, unknown ones reach the window.
    t.key('R');
    t.key(kKeyF5);
    EXPECT_TRUE(t.w.keys.empty());
    t.key('R', true);
    EXPECT_EQ(t.w.keys, (std::vector<int>{'R'}));
    t.key('A', true);
    EXPECT_EQ(t.w.name.anchor, 0u);
    EXPECT_EQ(t.w.name.caret, t.w.name.text.size());

    // Enter, Esc, Up and Down go to the window; Tab moves to the PIN field here.
    t.key(kKeyEnter);
    t.key(kKeyEscape);
    t.key(kKeyUp);
    t.key(kKeyDown);
    t.key(kKeyTab, false, true);
    // The whole list is compared, so Home, End, Backspace and the letters pressed earlier must not
    // have been passed on to onFieldKey.
    EXPECT_EQ(t.w.fieldKeys, (std::vector<int>{kKeyEnter, kKeyEscape, kKeyUp, kKeyDown, kKeyTab}));
    ASSERT_EQ(t.w.focusedField, &t.w.pin);
    t.type(u"12a3");
    EXPECT_EQ(t.w.pin.text, u"123");
    // Cutting in a password field deletes without copying.
    t.key('A', true);
    t.key('X', true);
    EXPECT_EQ(t.w.pin.text, u"");
}

TEST(EditField, PressDoubleClickDragAndShiftClick) {
    Window t;
    t.w.name.text = u"alpha beta gamma";
    // The text was set directly, so the field is painted once before the mouse meets it.
    t.w.paint();
    Rect box = FieldWindow::nameBox();
    float y = box.y + box.height / 2;
    Canvas& c = t.w.canvas;
    CanvasLayout l(c, t.w.name.text, t.w.bodyFont(14, 400), -1, true);
    float left = box.x + 12;  // the left padding
    auto at = [&](std::size_t pos) { return left + l.caret(pos).x; };

    // Position 6 is the start of "beta" and 10 its end, so the drag below selects just that word,
    // with the anchor left where the press was.
    t.mouse(MsgCode::leftDown, at(6) + 1, y);
    EXPECT_EQ(t.w.name.caret, 6u);
    EXPECT_EQ(t.w.name.anchor, 6u);
    EXPECT_EQ(t.w.dragMode, 5);
    t.mouse(MsgCode::mouseMove, at(10) + 1, y);
    t.mouse(MsgCode::leftUp, at(10) + 1, y);
    EXPECT_EQ(t.w.name.caret, 10u);
    EXPECT_EQ(t.w.name.anchor, 6u);
    EXPECT_EQ(t.w.dragMode, 0);

    t.mouse(MsgCode::leftDown, at(2) + 1, y, true);  // Shift extends from the anchor
    t.mouse(MsgCode::leftUp, at(2) + 1, y);
    // The caret has crossed the anchor: the selection now runs from 2 to 6, and "beta" is no
    // longer in it.
    EXPECT_EQ(t.w.name.caret, 2u);
    EXPECT_EQ(t.w.name.anchor, 6u);

    // The press falls inside "alpha", but a double click selects the field's whole text, not one
    // word.
    t.mouse(MsgCode::leftDoubleClick, at(3), y);
    t.mouse(MsgCode::leftUp, at(3), y);
    EXPECT_EQ(t.w.name.anchor, 0u);
    EXPECT_EQ(t.w.name.caret, t.w.name.text.size());
    EXPECT_EQ(t.w.cursorFor(&t.w.hots[0]), CursorKind::text);
}

}  // namespace
}  // namespace kivo
