#include "ui/text/text_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>

#include "tests/ui/injected_input.h"
#include "tests/ui/test_owner.h"
#include "ui/surface.h"
#include "ui/text/area_utf8_copy.h"
#include "ui/wide_text.h"

namespace kivo {
namespace {

FontSpec bodyFont14() {
    FontSpec f;
    f.family = u"DM Sans";
    f.size = 14;
    return f;
}

// An image canvas and an area drawn into it, for what needs the real measurer.
struct AreaPicture {
    Canvas canvas;
    TextArea area;
    Rect view{10, 10, 200, 120};
    AreaPicture() {
        EXPECT_TRUE(Canvas::loadBuiltinFonts());
        canvas.useImage(220, 140, 96);
        area.font = bodyFont14();
        area.viewRect = view;
    }
    void draw(bool focused = true, bool caret = true) {
        canvas.beginDraw();
        canvas.clear({1, 1, 1, 1});
        area.draw(canvas, view, bodyFont14(), {0, 0, 0, 1}, {0, 0, 1, 1}, {1, 0, 0, 0.5f}, focused, caret);
        canvas.endDraw();
    }
};

void typeRun(TextArea& a, std::u16string_view s) {
    for (char16_t ch : s) a.insert(std::u16string(1, ch), true);
}

TEST(TextArea, NormalisesLineBreaksAndControls) {
    TextArea a;
    a.setText(u"one\r\ntwo\rthree\ffour\tfive\x01\x7f");
    EXPECT_EQ(a.text, u"one\ntwo\nthreefour\tfive\x7f");
    EXPECT_EQ(normaliseAreaText(u"\r\r\n"), u"\n\n");
    // Pasting CR LF comes back as LF; inserting nothing over a selection deletes it.
    a.setText(u"abc");
    a.setCaret(3, false);
    EXPECT_TRUE(a.insert(u"\r\nx", false));
    EXPECT_EQ(a.text, u"abc\nx");
    EXPECT_FALSE(a.insert(u"\x02", false));
    a.anchor = 0;
    EXPECT_TRUE(a.insert(u"\x02", false));
    EXPECT_EQ(a.text, u"");
}

TEST(TextArea, Utf8InsertMatchesTheWideOne) {
    const std::string cases[] = {
        "plain text, longer than a block of sixteen bytes",
        "caf\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80 at every place of a block \xC3\xA9",
        "ill-formed \xFF bytes, \xC3 cut, \xED\xA0\x80 a surrogate",
        "lines\r\nand\rcontrols\x01\x02 go",
        "x",
        "\n",
        "",
    };
    for (const std::string& s : cases) {
        SCOPED_TRACE(s);
        TextArea wide, narrow;
        for (TextArea* a : {&wide, &narrow}) {
            a->setText(u"before after");
            a->setCaret(9, false);
            a->anchor = 7;
        }
        EXPECT_EQ(narrow.insertUtf8(s, true), wide.insert(toWide(s), true));
        EXPECT_EQ(narrow.text, wide.text);
        EXPECT_EQ(narrow.caret, wide.caret);
        EXPECT_EQ(narrow.undo(), wide.undo());
        EXPECT_EQ(narrow.text, wide.text);
    }
}

struct UndoCase {
    const char* name;
    std::function<void(TextArea&)> edits;
    std::vector<std::u16string> afterEachUndo;  // then undo finds nothing
};

TEST(TextArea, UndoGroupsRunsOfTyping) {
    const UndoCase cases[] = {
        {"a typed run is one step", [](TextArea& a) { typeRun(a, u"abc"); }, {u""}},
        {"moving the caret ends a run",
         [](TextArea& a) {
             typeRun(a, u"a");
             a.moveCaret(-1, false, false);
             typeRun(a, u"b");
         },
         {u"a", u""}},
        {"Enter splits a run into three steps",
         [](TextArea& a) {
             typeRun(a, u"ab");
             a.insert(u"\n", false);
             typeRun(a, u"cd");
         },
         {u"ab\n", u"ab", u""}},
        {"Backspaces in a row are one step",
         [](TextArea& a) {
             typeRun(a, u"abcd");
             a.backspace(false);
             a.backspace(false);
             a.deleteForward(false);
         },
         {u"abcd", u""}},
        {"typing over a selection is a step of its own",
         [](TextArea& a) {
             typeRun(a, u"abcd");
             a.anchor = 1;
             typeRun(a, u"x");
             typeRun(a, u"y");
         },
         {u"abcd", u""}},
        {"a paste is a step",
         [](TextArea& a) {
             typeRun(a, u"ab");
             a.insert(u"cd", false);
         },
         {u"ab", u""}},
        {"a surrogate pair typed unit by unit is part of the run",
         [](TextArea& a) { typeRun(a, u"a\U0001F600b"); },
         {u""}},
    };
    for (const UndoCase& c : cases) {
        SCOPED_TRACE(c.name);
        TextArea a;
        c.edits(a);
        for (const std::u16string& want : c.afterEachUndo) {
            EXPECT_TRUE(a.undo());
            EXPECT_EQ(a.text, want);
        }
        EXPECT_FALSE(a.undo());
    }
}

TEST(TextArea, RedoAndTheStepCap) {
    TextArea a;
    typeRun(a, u"ab");
    EXPECT_TRUE(a.undo());
    EXPECT_TRUE(a.redo());
    EXPECT_EQ(a.text, u"ab");
    EXPECT_EQ(a.caret, 2u);
    EXPECT_TRUE(a.undo());
    typeRun(a, u"x");  // a new edit empties the redo stack
    EXPECT_FALSE(a.redo());
    EXPECT_EQ(a.text, u"x");
    EXPECT_TRUE(a.modified);

    TextArea b;
    for (int i = 0; i < 301; ++i) b.insert(u"\n", false);
    EXPECT_EQ(b.undoStack.size(), kUndoSteps);
    int undone = 0;
    while (b.undo()) ++undone;
    EXPECT_EQ(undone, 300);
    EXPECT_EQ(b.text, u"\n");
    // Loading a text is not undoable.
    b.setText(u"loaded");
    EXPECT_FALSE(b.undo());
    EXPECT_FALSE(b.redo());
}

// Steps keep the edits, not copies of the text: random edits, undone one by one and redone, give back
// every text they passed through, in order.
TEST(TextArea, UndoAndRedoRetraceRandomEdits) {
    const std::u16string typed[] = {u"a", u" ", u"\U0001F600", u"e\u0301", u"\n", u"xy z\n"};
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        auto pick = [&](std::size_t n) { return std::size_t(rng() % n); };
        TextArea a;
        a.setText(u"start of the text\nsecond line");
        a.setCaret(pick(a.text.size() + 1), false);
        for (int i = 0; i < 200; ++i) {
            switch (pick(8)) {
                case 0:
                case 1: {
                    const std::u16string& t = typed[pick(std::size(typed))];
                    a.insert(t, t.size() < 3);
                    break;
                }
                case 2:
                    a.backspace(pick(3) == 0);
                    break;
                case 3:
                    a.deleteForward(pick(3) == 0);
                    break;
                case 4:
                    a.moveCaret(pick(2) ? 1 : -1, pick(2), pick(2));
                    break;
                case 5:
                    a.setCaret(pick(a.text.size() + 1), pick(2));
                    break;
                case 6:
                    if (pick(4) == 0) {
                        // Undo then redo comes back to the same place.
                        const std::u16string text = a.text;
                        const std::uint64_t caret = a.caret, anchor = a.anchor;
                        if (a.undo()) {
                            ASSERT_TRUE(a.redo());
                            ASSERT_EQ(a.text, text);
                            ASSERT_EQ(a.caret, caret);
                            ASSERT_EQ(a.anchor, anchor);
                        }
                    }
                    break;
                default:
                    a.insert(u"pasted\ntext", false);
                    break;
            }
        }
        std::vector<std::u16string> seen{a.text};
        while (a.undo()) seen.push_back(a.text);
        EXPECT_EQ(seen.back(), u"start of the text\nsecond line");
        for (std::size_t i = seen.size() - 1; i-- > 0;) {
            ASSERT_TRUE(a.redo());
            ASSERT_EQ(a.text, seen[i]);
        }
        EXPECT_FALSE(a.redo());
        std::size_t held = 0;
        for (const UndoState& s : a.undoStack) held += s.text.size() * 2;
        EXPECT_EQ(a.undoBytes(), held);
    }
}

// The UTF-8 copy kept by splicing each edit equals a whole conversion after every step: typing, deleting
// and replacing at the start, in the middle and at the end, over two-, three- and four-byte characters and
// lone surrogate halves (a high half that a typed low half pairs with, a pair split by its owner).
TEST(TextArea, Utf8CopyFollowsEveryEdit) {
    using Step = std::function<void(TextArea&)>;
    auto at = [](std::size_t pos, std::u16string_view s) {
        return [pos, s = std::u16string(s)](TextArea& a) {
            a.setCaret(std::min(pos, a.text.size()), false);
            a.insert(s, s.size() == 1);
        };
    };
    auto atEnd = [](std::u16string_view s) {
        return [s = std::u16string(s)](TextArea& a) {
            a.setCaret(a.text.size(), false);
            a.insert(s, s.size() == 1);
        };
    };
    auto replace = [](std::size_t from, std::size_t to, std::u16string_view s) {
        return [=, s = std::u16string(s)](TextArea& a) {
            a.setCaret(std::min(from, a.text.size()), false);
            a.setCaret(std::min(to, a.text.size()), true);
            a.insert(s, false);
        };
    };
    const struct {
        const char* what;
        Step step;
    } steps[] = {
        {"load", [](TextArea& a) { a.setText(u"caf\u00e9 \u4e2d\u6587 \U0001F600 end"); }},
        {"type at the end", atEnd(u"x")},
        {"type at the start", at(0, u"\u00e9")},
        {"type in the middle", at(5, u"\u4e2d")},
        {"a pair at the start", at(0, u"\U0001F680")},
        {"backspace over a pair", [](TextArea& a) { a.setCaret(2, false), a.backspace(false); }},
        {"delete a pair forward",
         [](TextArea& a) { a.setCaret(a.text.find(u'\xD83D'), false), a.deleteForward(false); }},
        {"replace across characters", replace(2, 9, u"\u00fc\U0001F600\u00fc")},
        {"a lone high half at the end", atEnd(u"\xD83D")},
        {"its low half typed after it", atEnd(u"\xDE00")},
        {"a lone low half at the start", at(0, u"\xDC00")},
        {"a high half before it", at(0, u"\xD800")},
        {"a word deleted backwards",
         [](TextArea& a) { a.setCaret(a.text.size(), false), a.backspace(true); }},
        {"undo", [](TextArea& a) { a.undo(); }},
        {"undo again", [](TextArea& a) { a.undo(); }},
        {"redo", [](TextArea& a) { a.redo(); }},
        {"paste with line breaks", at(3, u"one\r\ntwo\rthree")},
        {"select all and replace", [](TextArea& a) { a.selectAll(), a.insert(u"\u00e9\U0001F600", false); }},
        {"the owner splits the pair in place",
         [](TextArea& a) {
             a.text[2] = u'y';
             a.textChanged();
         }},
        {"the owner adds text itself", [](TextArea& a) { a.text += u"\u00e9\u00e9"; }},
        {"emptied", replace(0, 1000, u"")},
        {"typed into the empty text", atEnd(u"\U0001F600")},
    };
    TextArea a;
    AreaUtf8Copy copy;
    std::string out;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.step(a);
        copy.update(a, out);
        ASSERT_EQ(out, toUtf8(a.text));
    }
    // A long run of random edits, checked after each, with two updates now and then merged into one.
    const std::u16string typed[] = {u"a", u"\u00e9", u"\u4e2d", u"\U0001F600", u"\xD83D", u"\xDE00", u"\n"};
    std::mt19937 rng(7);
    auto pick = [&](std::size_t n) { return std::size_t(rng() % n); };
    for (int i = 0; i < 2000; ++i) {
        SCOPED_TRACE(i);
        switch (pick(5)) {
            case 0:
            case 1:
                a.setCaret(pick(a.text.size() + 1), false);
                a.insert(typed[pick(std::size(typed))], true);
                break;
            case 2:
                a.setCaret(pick(a.text.size() + 1), false);
                pick(2) ? a.backspace(pick(3) == 0) : a.deleteForward(pick(3) == 0);
                break;
            case 3:
                a.setCaret(pick(a.text.size() + 1), false);
                a.setCaret(pick(a.text.size() + 1), true);
                a.insert(typed[pick(std::size(typed))] + typed[pick(std::size(typed))], false);
                break;
            default:
                pick(2) ? a.undo() : a.redo();
                break;
        }
        if (pick(4) == 0) continue;
        copy.update(a, out);
        ASSERT_EQ(out, toUtf8(a.text));
    }
}

TEST(TextArea, UndoKeepsWithinItsByteBudget) {
    // Each step replaces the whole text, so each keeps the 8 MiB it replaced.
    TextArea a;
    const std::size_t units = 4u << 20;
    a.setText(std::u16string(units, u'a'));
    for (int i = 0; i < 10; ++i) {
        a.selectAll();
        a.insert(std::u16string(units, char16_t(u'b' + i)), false);
    }
    EXPECT_LE(a.undoBytes(), kUndoBytes);
    EXPECT_EQ(a.undoStack.size(), kUndoBytes / (units * 2));
    // The newest steps still undo, in order, and redo.
    EXPECT_TRUE(a.undo());
    EXPECT_EQ(a.text, std::u16string(units, char16_t(u'b' + 8)));
    EXPECT_TRUE(a.undo());
    EXPECT_EQ(a.text, std::u16string(units, char16_t(u'b' + 7)));
    EXPECT_TRUE(a.redo());
    EXPECT_TRUE(a.redo());
    EXPECT_EQ(a.text, std::u16string(units, char16_t(u'b' + 9)));
    EXPECT_LE(a.undoBytes(), kUndoBytes);
    // A step bigger than the whole budget is still kept: the newest one always is.
    TextArea huge;
    huge.insert(u"x", false);
    huge.insert(std::u16string(33u << 20, u'y'), false);
    huge.selectAll();
    huge.insert(u"z", false);
    EXPECT_EQ(huge.undoStack.size(), 1u);
    EXPECT_TRUE(huge.undo());
    EXPECT_EQ(huge.text.size(), (33u << 20) + 1);
    EXPECT_FALSE(huge.undo());
}

struct AreaMove {
    const char* name;
    std::u16string text;
    std::size_t caret, anchor;
    std::function<bool(TextArea&)> op;
    std::u16string wantText;
    std::size_t wantCaret, wantAnchor;
};

auto moveBy(int dir, bool word, bool extend) {
    return [=](TextArea& a) {
        a.moveCaret(dir, word, extend);
        return true;
    };
}
auto selectWord(std::size_t pos) {
    return [=](TextArea& a) {
        a.selectWordAt(pos);
        return true;
    };
}

TEST(TextArea, WordsCharactersAndSelections) {
    const AreaMove cases[] = {
        {"Ctrl+Left from a line's start goes to the previous line's last word", u"one two\nthree", 8, 8,
         moveBy(-1, true, false), u"one two\nthree", 4, 4},
        {"Ctrl+Right after a line's last word stops at its end", u"one two  \nthree", 4, 4,
         moveBy(1, true, false), u"one two  \nthree", 9, 9},
        {"Ctrl+Right at a line's end steps over the break", u"one\nthree", 3, 3, moveBy(1, true, false),
         u"one\nthree", 4, 4},
        {"Ctrl+Right stops after punctuation alone", u"a.b", 1, 1, moveBy(1, true, false), u"a.b", 2, 2},
        {"Ctrl+Left takes an apostrophe as part of a word", u"it's ok", 4, 4, moveBy(-1, true, false),
         u"it's ok", 0, 0},
        {"Right steps over a pair", u"\U0001F600x", 0, 0, moveBy(1, false, false), u"\U0001F600x", 2, 2},
        {"Left steps over a letter with its mark", u"xe\u0301", 3, 3, moveBy(-1, false, false), u"xe\u0301",
         1, 1},
        {"Right collapses a selection to its end", u"abcdef", 1, 4, moveBy(1, false, false), u"abcdef", 4, 4},
        {"Backspace after an emoji removes both halves", u"a\U0001F600", 3, 3,
         [](TextArea& a) { return a.backspace(false); }, u"a", 1, 1},
        {"Delete before a combining sequence removes it whole", u"e\u0301\u0302x", 0, 0,
         [](TextArea& a) { return a.deleteForward(false); }, u"x", 0, 0},
        {"Ctrl+Backspace removes a word and the spaces after it", u"one two  ", 9, 9,
         [](TextArea& a) { return a.backspace(true); }, u"one ", 4, 4},
        {"Ctrl+Delete at a line's end joins the lines", u"one\ntwo", 3, 3,
         [](TextArea& a) { return a.deleteForward(true); }, u"onetwo", 3, 3},
        {"double click on the space after a word selects the word", u"one two", 3, 3, selectWord(3),
         u"one two", 3, 0},
        {"double click on a space between spaces selects that space", u"a   b", 2, 2, selectWord(2), u"a   b",
         3, 2},
        {"double click on punctuation after a space selects it", u"a ,b", 2, 2, selectWord(2), u"a ,b", 3, 2},
        {"double click inside a word selects it", u"say hello there", 6, 6, selectWord(6), u"say hello there",
         9, 4},
        {"double click past the end goes to the end", u"ab", 0, 0, selectWord(9), u"ab", 2, 2},
    };
    for (const AreaMove& c : cases) {
        SCOPED_TRACE(c.name);
        TextArea a;
        a.setText(c.text);
        a.caret = c.caret;
        a.anchor = c.anchor;
        c.op(a);
        EXPECT_EQ(a.text, c.wantText);
        EXPECT_EQ(a.caret, c.wantCaret);
        EXPECT_EQ(a.anchor, c.wantAnchor);
    }
}

TEST(TextArea, LinesCaretsAndHitsOnWrappedText) {
    AreaPicture p;
    TextArea& a = p.area;
    a.setText(u"The first paragraph is long enough to wrap over a few lines here.\n\nshort\n");
    p.draw();
    AreaLayout* l = a.layout(p.canvas, p.view.width);
    ASSERT_NE(l, nullptr);
    // Every caret stop is hit back at its own caret.
    for (std::size_t pos = 0; pos <= a.text.size(); ++pos) {
        a.caret = pos;
        CaretBox c = a.caretRect(p.canvas);
        std::size_t hit = a.hitTest(p.canvas, c.x, c.y + c.height / 2);
        // A position at a wrap shows at the next line's start, where the wrapped line's end is the same
        // place.
        AreaLine line = l->lineAt(pos);
        if (pos == line.start + line.length && line.wrapped) continue;
        EXPECT_EQ(hit, pos) << pos;
    }
    // The text ends in a line break: the caret at the end stands on an empty last line.
    a.caret = a.text.size();
    CaretBox end = a.caretRect(p.canvas);
    a.caret = a.text.size() - 1;
    CaretBox beforeBreak = a.caretRect(p.canvas);
    EXPECT_GT(end.y, beforeBreak.y + 1);
    EXPECT_FLOAT_EQ(end.x, 0);

    // Home and End on a wrapped line; End stops before the space the line broke at.
    a.setCaret(5, false);
    a.lineEnd(p.canvas, false);
    AreaLine first = l->lineAt(0);
    ASSERT_TRUE(first.wrapped);
    EXPECT_LT(a.caret, first.start + first.length);
    EXPECT_EQ(a.text[a.caret], u' ');
    a.lineHome(p.canvas, true);
    EXPECT_EQ(a.caret, 0u);
    EXPECT_EQ(a.anchor, first.start + first.length - 1);

    // Up on the first line goes to 0, Down on the last to the end; the column is kept across lines.
    a.setCaret(3, false);
    a.moveLines(p.canvas, -1, false);
    EXPECT_EQ(a.caret, 0u);
    a.setCaret(a.text.size() - 3, false);
    a.moveLines(p.canvas, 1, false);
    a.moveLines(p.canvas, 1, false);
    EXPECT_EQ(a.caret, a.text.size());
    a.setCaret(20, false);
    a.preferredX = -1;  // as a press leaves it
    float column = a.caretRect(p.canvas).x;
    a.moveLines(p.canvas, 1, false);
    EXPECT_NEAR(a.caretRect(p.canvas).x, column, 8);
    std::size_t secondLine = a.caret;
    a.moveLines(p.canvas, 1, false);
    a.moveLines(p.canvas, -2, false);  // back on the first line, in the same column
    EXPECT_NEAR(a.caretRect(p.canvas).x, column, 8);
    EXPECT_LE(a.caret, secondLine);
}

TEST(TextArea, RightToLeftParagraphCaretMatchesTheInk) {
    AreaPicture p;
    TextArea& a = p.area;
    FontSpec f = bodyFont14();
    f.family = u"DejaVu Sans";
    f.size = 20;
    a.font = f;
    a.setText(u"\u05E9\u05DC\u05D5\u05DD");
    p.canvas.beginDraw();
    p.canvas.clear({1, 1, 1, 1});
    a.draw(p.canvas, p.view, f, {0, 0, 0, 1}, {0, 0, 1, 1}, {1, 0, 0, 0.5f}, false, false);
    p.canvas.endDraw();
    int left = -1, right = -1;
    for (int x = 0; x < 220; ++x)
        for (int y = 10; y < 40; ++y)
            if ((p.canvas.pixel(x, y) & 0xFF) < 0x80) {
                if (left < 0) left = x;
                right = x;
                break;
            }
    ASSERT_GE(left, 0);
    a.caret = 0;
    EXPECT_NEAR(p.view.x + a.caretRect(p.canvas).x, right + 1, 3);
    a.caret = 4;
    EXPECT_NEAR(p.view.x + a.caretRect(p.canvas).x, left, 3);
}

TEST(TextArea, ScrollingClamps) {
    AreaPicture p;
    TextArea& a = p.area;
    std::u16string lines;
    for (int i = 0; i < 40; ++i) lines += u"line\n";
    a.setText(lines);
    float h = a.contentHeight(p.canvas, p.view.width);
    EXPECT_GT(h, 300);
    EXPECT_FLOAT_EQ(a.scrollBy(-50, p.view.height), 0);
    EXPECT_FLOAT_EQ(a.scrollBy(1e6f, p.view.height), h - p.view.height + 8);
    // A focused draw brings the caret back into view.
    a.setCaret(0, false);
    p.draw();
    EXPECT_FLOAT_EQ(a.scrollY, 0);
    a.setCaret(a.text.size(), false);
    p.draw();
    CaretBox c = a.caretRect(p.canvas);
    EXPECT_LE(c.y + c.height - a.scrollY, p.view.height);
    EXPECT_GE(c.y - a.scrollY, 0);
}

TEST(TextArea, ASelectedEmptyLineShowsItsSmallBox) {
    AreaPicture p;
    TextArea& a = p.area;
    a.setText(u"top\n\nbottom");
    a.anchor = 1;
    a.caret = 8;
    p.draw(true, false);
    a.caret = 4;
    CaretBox empty = a.caretRect(p.canvas);
    a.caret = 8;
    int y = int(p.view.y + empty.y + empty.height / 2);
    auto red = [&](int x) {
        std::uint32_t px = p.canvas.pixel(x, y);
        return ((px >> 16) & 0xFF) == 0xFF && (px & 0xFF) < 0xC0;
    };
    EXPECT_TRUE(red(int(p.view.x) + 1));
    EXPECT_TRUE(red(int(p.view.x) + 4));
    EXPECT_FALSE(red(int(p.view.x) + 7));
    // Unfocused, the band is paler but still there.
    p.draw(false, false);
    std::uint32_t px = p.canvas.pixel(int(p.view.x) + 2, y);
    EXPECT_LT(px & 0xFF, 0xFFu);
    EXPECT_GT(px & 0xFF, 0x80u);
}

TEST(TextArea, AKeystrokeLaysOutOnlyItsParagraph) {
    AreaPicture p;
    TextArea& a = p.area;
    std::u16string body;
    for (int i = 0; i < 2000; ++i)
        body += u"Paragraph number " + std::u16string(1, char16_t(u'a' + i % 26)) + u"\n";
    a.setText(body);
    p.draw();
    AreaLayout* l = a.layout(p.canvas, p.view.width);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->blockCount(), 2001u);
    std::size_t shown = l->laidOutBlocks();
    EXPECT_LT(shown, 20u);  // only what the view shows
    a.setCaret(10, false);
    typeRun(a, u"xyz");
    p.draw();
    EXPECT_LE(l->laidOutBlocks(), shown);
    // A paragraph longer than a block is laid out in pieces, cut after a space.
    std::u16string longOne;
    for (int i = 0; i < 1000; ++i) longOne += u"word ";
    a.setText(longOne);
    p.draw();
    l = a.layout(p.canvas, p.view.width);
    EXPECT_EQ(l->blockCount(), 3u);
    EXPECT_EQ(l->lineAt(AreaLayout::kBlockLength - 2).start, AreaLayout::kBlockLength - 3);  // after "word "
    // One cluster longer than a block (a letter under thousands of marks) is cut all the same, in bounded
    // time, never inside a pair.
    a.setText(u"a" + std::u16string(5000, u'\u0301') + u"\U0001F600");
    p.draw();
    l = a.layout(p.canvas, p.view.width);
    EXPECT_EQ(l->blockCount(), 3u);
}

TEST(TextArea, AKeystrokeFarDownALongTextRedrawsOnlyItsRow) {
    // Hundreds of thousands of pixels down, the edited paragraph's old height is still told exactly from
    // its new one, so that nothing below it counts as moved.
    AreaPicture p;
    TextArea& a = p.area;
    std::u16string body;
    for (int i = 0; i < 40000; ++i)
        body += u"Paragraph number " + std::u16string(1, char16_t(u'a' + i % 26)) + u" of a long note\n";
    a.setText(body);
    p.draw();
    a.setCaret(body.size() / 2 + 5, false);
    p.draw();
    const CaretBox c = a.caretRect(p.canvas);
    ASSERT_GT(c.y, 300000);
    a.scrollBy(c.y - a.scrollY, p.view.height);  // the caret's row at the view's top
    p.draw();
    a.insert(u"x", true);
    const Rect d = a.damage(p.canvas, true, true);
    EXPECT_GT(d.height, 0);
    EXPECT_LT(d.height, 3 * c.height);  // the paragraph's two rows, not the view's 120 DIPs below them
}

TEST(TextArea, EditedLayoutMatchesAFreshOne) {
    AreaPicture p;
    std::mt19937 rng(7);
    TextArea a;
    a.font = bodyFont14();
    a.viewRect = p.view;
    std::u16string words[] = {u"alpha ", u"be", u"\n", u"\n\n", u"gamma delta ", u"\U0001F600", u"e\u0301 "};
    for (int step = 0; step < 300; ++step) {
        std::size_t pos = rng() % (a.text.size() + 1);
        a.setCaret(pos, false);
        if (rng() % 3 == 0 && !a.text.empty()) {
            a.anchor = std::min<std::size_t>(a.text.size(), pos + rng() % 12);
            a.eraseSelection();
        } else {
            a.insert(words[rng() % 7], false);
        }
        a.caretRect(p.canvas);  // lays out around the edit
        if (step % 30 != 29) continue;
        TextArea fresh;
        fresh.font = a.font;
        fresh.viewRect = a.viewRect;
        fresh.setText(a.text);
        ASSERT_EQ(fresh.text, a.text);
        // Every block laid out on both sides first, so that no estimated height is compared.
        for (std::size_t at = 0; at <= a.text.size(); ++at) {
            a.caret = fresh.caret = at;
            a.caretRect(p.canvas);
            fresh.caretRect(p.canvas);
        }
        for (std::size_t at = 0; at <= a.text.size(); ++at) {
            a.caret = fresh.caret = at;
            CaretBox x = a.caretRect(p.canvas), y = fresh.caretRect(p.canvas);
            ASSERT_FLOAT_EQ(x.x, y.x) << at;
            ASSERT_FLOAT_EQ(x.y, y.y) << at;
        }
        EXPECT_FLOAT_EQ(a.contentHeight(p.canvas, p.view.width), fresh.contentHeight(p.canvas, p.view.width));
    }
}

TEST(TextArea, TextChangedByItsOwnerIsLaidOutAgain) {
    AreaPicture p;
    TextArea& a = p.area;
    a.setText(u"one two\nthree");
    p.draw();
    a.setCaret(3, false);
    const float narrow = a.caretRect(p.canvas).x;
    // A new length is noticed by itself; a change in place is told.
    a.text.insert(0, u"WW");
    a.setCaret(5, false);
    EXPECT_GT(a.caretRect(p.canvas).x, narrow + 10);
    a.text.replace(0, 5, u"one  ");
    a.textChanged();
    a.setCaret(3, false);
    EXPECT_FLOAT_EQ(a.caretRect(p.canvas).x, narrow);
}

// A window with an area that takes Ctrl+Enter itself, as the compose window does.
class AreaWindow : public Surface {
public:
    using Surface::Surface;
    TextArea body;
    int changes = 0;
    int sends = 0;
    std::vector<int> keys;
    static Rect view() { return {20, 20, 300, 160}; }

    void paint() override {
        if (!canvas.beginDraw()) return;
        hots.clear();
        const Theme& t = theme();
        canvas.clear(t[Role::background]);
        textArea(body, view(), t[Role::text], t[Role::muted], t[Role::accent], bodyFont(14, 400));
        drawOverlays();
        canvas.endDraw();
    }
    void onAreaChanged(TextArea*) override { ++changes; }
    bool onAreaKey(TextArea*, int key, bool ctrl, bool) override {
        if (key == kKeyEnter && ctrl) {
            ++sends;
            return true;
        }
        return false;
    }
    void onKey(int key, bool, bool) override { keys.push_back(key); }
};

struct AreaFixture {
    TestOwner owner;
    AreaWindow w{owner};
    AreaFixture() {
        EXPECT_TRUE(Canvas::loadBuiltinFonts());
        EXPECT_NE(createHeadlessWindow(&w, 400, 240, 96), 0u);
        w.canvas.useImage(400, 240, 96);
        w.paint();
    }
    void key(int k, bool ctrl = false, bool shift = false) {
        WindowMessage m;
        m.code = MsgCode::keyDown;
        m.key = k;
        m.ctrl = ctrl;
        m.shift = shift;
        deliverMessage(w.hwnd, m);
        w.paint();
    }
    void type(std::u16string s) {
        for (char16_t ch : s) {
            WindowMessage m;
            m.code = MsgCode::character;
            m.ch = ch;
            deliverMessage(w.hwnd, m);
        }
        w.paint();
    }
    void mouse(MsgCode code, float x, float y, int delta = 0) {
        WindowMessage m;
        m.code = code;
        m.x = int(x);
        m.y = int(y);
        m.delta = delta;
        deliverMessage(w.hwnd, m);
        w.paint();
    }
};

// The window's picture, pixel by pixel.
std::vector<std::uint32_t> pixelsOf(const Canvas& c, int width, int height) {
    std::vector<std::uint32_t> out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) out.push_back(c.pixel(x, y));
    return out;
}

// Draws only what the window was asked to draw again, as a real window's clipped frame does, checks that
// this leaves the picture a whole paint makes, and returns what was asked.
std::vector<PixelRect> redrawDamage(AreaFixture& t, const char* step) {
    std::vector<PixelRect> damage = takeHeadlessDamage(t.w.hwnd);
    t.w.canvas.clipNextFrame(damage);
    t.w.paint();
    std::vector<std::uint32_t> partial = pixelsOf(t.w.canvas, 400, 240);
    t.w.paint();
    std::vector<std::uint32_t> whole = pixelsOf(t.w.canvas, 400, 240);
    // A paragraph drawn the first time goes straight onto the window, later from its picture: the two may
    // round a glyph's edge one level apart, never more.
    for (std::size_t i = 0; i < whole.size(); ++i) {
        int most = 0;
        for (int shift = 0; shift < 32; shift += 8)
            most = std::max(most, std::abs(int(partial[i] >> shift & 0xFF) - int(whole[i] >> shift & 0xFF)));
        if (most > 2) {
            ADD_FAILURE() << step << ": stale pixel at " << i % 400 << "," << i / 400 << " (off by " << most
                          << ")";
            break;
        }
    }
    takeHeadlessDamage(t.w.hwnd);
    return damage;
}

TEST(TextArea, AKeystrokeRedrawsOnlyTheRowsItChanged) {
    AreaFixture t;
    Rect v = AreaWindow::view();
    std::u16string body;
    for (int i = 0; i < 40; ++i)
        body += u"Paragraph " + std::u16string(1, char16_t(u'a' + i % 26)) + u" of the note\n";
    t.w.body.setText(body);
    t.w.focusArea(&t.w.body);
    t.w.body.setCaret(14 + 4 * 22, false);  // in the fifth paragraph, past its first word
    t.w.invalidate();
    redrawDamage(t, "first paint");
    AreaLayout* l = t.w.body.layout(t.w.canvas, v.width);
    ASSERT_NE(l, nullptr);
    const float line = l->lineAt(0).height;
    const float caretTop = v.y + t.w.body.caretRect(t.w.canvas).y;
    // One rectangle, in device pixels (96 DPI: DIPs), around the rows the step changed.
    auto single = [&](const std::vector<PixelRect>& d) {
        EXPECT_EQ(d.size(), 1u);
        return d.empty() ? PixelRect{} : d[0];
    };

    test::sendChars(t.w.hwnd, u"x");
    PixelRect r = single(redrawDamage(t, "typing"));
    EXPECT_LE(r.top, caretTop);
    EXPECT_GE(r.bottom, caretTop + line);
    EXPECT_LT(r.bottom - r.top, 2 * line);  // its own row, not the view's 160 DIPs
    test::sendKey(t.w.hwnd, kKeyBackspace);
    r = single(redrawDamage(t, "Backspace"));
    EXPECT_LT(r.bottom - r.top, 2 * line);

    // Moving down a line: the caret's old and new places only.
    test::sendKey(t.w.hwnd, kKeyDown);
    r = single(redrawDamage(t, "Down"));
    EXPECT_LT(r.bottom - r.top, 2 * line + 4);
    EXPECT_LT(r.right - r.left, 12);
    // A blink: the caret alone.
    WindowMessage blink;
    blink.code = MsgCode::timer;
    blink.timerId = kCaretTimer;
    deliverMessage(t.w.hwnd, blink);
    r = single(redrawDamage(t, "blink off"));
    EXPECT_LT(r.bottom - r.top, line + 4);
    deliverMessage(t.w.hwnd, blink);
    redrawDamage(t, "blink on");

    // Extending the selection by a line, then collapsing it: the rows it changed.
    test::sendKey(t.w.hwnd, kKeyDown, false, true);
    r = single(redrawDamage(t, "Shift+Down"));
    EXPECT_LT(r.bottom - r.top, 2 * line + 4);
    test::sendKey(t.w.hwnd, kKeyLeft);
    redrawDamage(t, "Left");

    // A new line moves everything below it: down to the view's bottom, not above the caret's row.
    const float rowTop = v.y + t.w.body.caretRect(t.w.canvas).y;
    test::sendKey(t.w.hwnd, kKeyEnter);
    r = single(redrawDamage(t, "Enter"));
    EXPECT_GE(r.top, rowTop - line / 2 - 2);
    EXPECT_GE(r.bottom, v.y + v.height);
    // Undo, a word typed over a selection, a long run typed to wrap, and a key that scrolls.
    test::sendKey(t.w.hwnd, 'Z', true);
    redrawDamage(t, "undo");
    test::sendKey(t.w.hwnd, kKeyRight, true, true);
    test::sendChars(t.w.hwnd, u"Q");
    redrawDamage(t, "typing over a selection");
    test::sendChars(t.w.hwnd, std::u16string(30, u'w') + u" \u00c9\u0301 tail");
    redrawDamage(t, "a long run");
    test::sendKey(t.w.hwnd, kKeyPageDown);
    r = single(redrawDamage(t, "Page Down"));
    EXPECT_EQ(r.bottom - r.top, int(v.height) + 2);  // scrolled: the whole view
    // Copying changes nothing: no frame at all.
    test::sendKey(t.w.hwnd, 'C', true);
    EXPECT_TRUE(takeHeadlessDamage(t.w.hwnd).empty());
}

// A scroll moves the picture kept of the view and draws only the rows that come into sight, and leaves
// the window as drawing the whole view at that scroll does.
TEST(TextArea, AScrollDrawsOnlyTheRowsThatComeIntoSight) {
    AreaFixture t;
    const Rect v = AreaWindow::view();
    std::u16string body;
    for (int i = 0; i < 60; ++i) body += u"Line " + toWide(std::to_string(i)) + u" of a long letter\n";
    t.w.body.setText(body);
    t.w.focusArea(&t.w.body);
    t.w.body.setCaret(0, false);
    t.w.invalidate();
    redrawDamage(t, "first paint");
    const float line = t.w.body.layout(t.w.canvas, v.width)->lineAt(0).height;
    // The most a channel of a pixel differs from the window a fresh area makes at the same scroll and caret
    // (a paragraph's first draw and its kept picture may round a glyph's edge a level or two apart).
    auto offFromFresh = [&] {
        AreaFixture f;
        f.w.body.setText(t.w.body.text);
        f.w.focusArea(&f.w.body);
        f.w.body.setCaret(t.w.body.caret, false);
        f.w.body.followCaret = false;
        f.w.body.scrollY = t.w.body.scrollY;
        f.w.paint();
        const std::vector<std::uint32_t> a = pixelsOf(t.w.canvas, 400, 240),
                                         b = pixelsOf(f.w.canvas, 400, 240);
        int most = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            for (int shift = 0; shift < 32; shift += 8)
                most = std::max(most, std::abs(int(a[i] >> shift & 0xFF) - int(b[i] >> shift & 0xFF)));
        return most;
    };
    auto wheel = [&] {
        WindowMessage m;
        m.code = MsgCode::wheel;
        m.x = int(v.x + 10);
        m.y = int(v.y + 10);
        m.delta = -120;
        deliverMessage(t.w.hwnd, m);
    };
    // Each key but the last with its frame, as the window draws them.
    auto frame = [&] {
        t.w.canvas.clipNextFrame(takeHeadlessDamage(t.w.hwnd));
        t.w.paint();
    };
    auto keys = [&](int key, int times) {
        return [&t, &frame, key, times] {
            for (int i = 0; i < times; ++i) {
                if (i > 0) frame();
                test::sendKey(t.w.hwnd, key);
            }
        };
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        bool scrolls;
        float most;  // the most rows drawn anew
    } steps[] = {
        {"Down to the view's foot", keys(kKeyDown, int(v.height / line) - 1), false, 2 * line + 2},
        {"Down past it", keys(kKeyDown, 1), true, 3 * line + 4},
        {"Down again", keys(kKeyDown, 1), true, 3 * line + 4},
        {"a wheel notch", wheel, true, v.height},
        {"Up past the view's top", keys(kKeyUp, 2), true, 3 * line + 4},
        {"Up again", keys(kKeyUp, 1), true, 3 * line + 4},
    };
    for (const Step& s : steps) {
        const float scroll = t.w.body.scrollY;
        s.act();
        frame();
        EXPECT_EQ(t.w.body.scrollY != scroll, s.scrolls) << s.what;
        EXPECT_LE(t.w.body.drawnAnew, s.most) << s.what;
        EXPECT_LE(offFromFresh(), 2) << s.what;
    }
}

TEST(TextArea, KeysCharactersAndTheMouseInAWindow) {
    AreaFixture t;
    Rect v = AreaWindow::view();
    t.mouse(MsgCode::leftDown, v.x + 5, v.y + 5);
    t.mouse(MsgCode::leftUp, v.x + 5, v.y + 5);
    ASSERT_EQ(t.w.focusedArea, &t.w.body);
    t.type(u"Dear Ada,");
    t.key(kKeyEnter);
    t.type(u"\r");  // the Enter key's own character inserts nothing
    t.key(kKeyTab);
    t.type(u"caf\u00e9 \U0001F600");
    EXPECT_EQ(t.w.body.text, u"Dear Ada,\n\tcaf\u00e9 \U0001F600");
    t.key(kKeyEnter, true);  // the window takes Ctrl+Enter
    EXPECT_EQ(t.w.sends, 1);
    EXPECT_EQ(t.w.body.text.back(), 0xDE00);

    t.key('Z', true);
    EXPECT_EQ(t.w.body.text, u"Dear Ada,\n\t");
    t.key('Z', true, true);
    EXPECT_EQ(t.w.body.text, u"Dear Ada,\n\tcaf\u00e9 \U0001F600");
    t.key('Q');  // taken without action
    t.key(kKeyF5);
    EXPECT_TRUE(t.w.keys.empty());
    t.key('Q', true);
    EXPECT_EQ(t.w.keys, (std::vector<int>{'Q'}));

    t.key(kKeyHome, true);
    EXPECT_EQ(t.w.body.caret, 0u);
    t.key(kKeyEnd, false, true);
    EXPECT_EQ(t.w.body.caret, 9u);
    EXPECT_EQ(t.w.body.anchor, 0u);
    t.key('X', true);
    EXPECT_EQ(t.w.body.text, u"\n\tcaf\u00e9 \U0001F600");

    // Many lines: Page Down moves by a page, the wheel scrolls, a press and a drag select.
    std::u16string many;
    for (int i = 0; i < 60; ++i) many += u"line " + std::u16string(1, char16_t(u'0' + i % 10)) + u"\n";
    t.w.body.setText(many);
    t.w.paint();
    t.key(kKeyPageDown);
    EXPECT_EQ(t.w.body.caret, 7u * 7);  // a page of 160 DIPs holds 7 lines of 14-DIP text, less one
    EXPECT_FLOAT_EQ(t.w.body.scrollY, 0);
    t.key(kKeyPageDown);
    EXPECT_GT(t.w.body.scrollY, 0);
    t.key(kKeyHome, true);
    t.w.paint();
    EXPECT_FLOAT_EQ(t.w.body.scrollY, 0);
    t.mouse(MsgCode::wheel, v.x + 10, v.y + 10, -120);
    EXPECT_FLOAT_EQ(t.w.body.scrollY, 105);
    t.mouse(MsgCode::wheel, v.x + 10, v.y + 10, 240);
    EXPECT_FLOAT_EQ(t.w.body.scrollY, 0);

    t.mouse(MsgCode::leftDown, v.x, v.y + 2);
    EXPECT_EQ(t.w.body.caret, 0u);
    EXPECT_EQ(t.w.dragMode, 6);
    t.mouse(MsgCode::mouseMove, v.x + 100, v.y + v.height + 40);  // below the view: scrolls and extends
    EXPECT_GT(t.w.body.scrollY, 0);
    EXPECT_GT(t.w.body.caret, 30u);
    t.mouse(MsgCode::leftUp, v.x + 100, v.y + v.height + 40);
    EXPECT_EQ(t.w.dragMode, 0);
    EXPECT_EQ(t.w.body.anchor, 0u);

    t.key(kKeyHome, true);
    t.w.paint();
    t.mouse(MsgCode::leftDoubleClick, v.x + 8, v.y + 5);
    t.mouse(MsgCode::leftUp, v.x + 8, v.y + 5);
    EXPECT_EQ(t.w.body.selectedText(), u"line");
    EXPECT_EQ(t.w.dragMode, 0);
}

}  // namespace
}  // namespace kivo
