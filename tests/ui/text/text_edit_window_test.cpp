// A demo window with text fields on the test's X server (run under Xvfb), typed into and selected with
// xdotool through the real key, input-method and clipboard paths, and photographed.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/image_decoder.h"
#include "platform/ui_thread.h"
#include "tests/support/read_file.h"
#include "tests/ui/desktop.h"
#include "tests/ui/injected_input.h"
#include "tests/ui/test_owner.h"
#include "ui/canvas_layout.h"
#include "ui/surface.h"

namespace kivo {
namespace {

using test::runWhilePumping;
using test::screenshot;
using test::xdo;

class DemoWindow : public Surface {
public:
    using Surface::Surface;
    EditField name;
    EditField pin;
    TextArea body;
    int paints = 0;
    int changes = 0;
    bool redOnTop = false;  // each paint ends by covering everything it may draw in red

    static Rect nameBox() { return {40, 40, 420, 40}; }
    static Rect pinBox() { return {40, 110, 260, 48}; }
    static Rect bodyView() { return {500, 40, 360, 300}; }
    static constexpr float kPad = 14;

    void paint() override {
        if (!canvas.beginDraw()) return;
        hots.clear();
        const Theme& t = theme();
        canvas.clear(t[Role::background]);
        canvas.drawText(u"Name", {40, 16, 200, 20}, headFont(11, 700, true), t[Role::muted], kAlignLeft, true,
                        true, false);
        editField(name, nameBox(), t.smallRadius, t[Role::panel], t[Role::line], t[Role::accent],
                  t[Role::text], t[Role::muted], bodyFont(15, 400), kPad, kPad);
        editField(pin, pinBox(), t.smallRadius, t[Role::sidebarPanel], t[Role::sidebarLine], t[Role::accent],
                  t[Role::sidebarText], t[Role::sidebarMuted], headFont(22, 700, false), 16, 12);
        Rect v = bodyView();
        canvas.strokeRound({v.x - 8, v.y - 8, v.width + 16, v.height + 16}, t.smallRadius, t[Role::line], 1);
        textArea(body, v, t[Role::text], t[Role::muted], t[Role::accent], bodyFont(14, 400));
        if (redOnTop) canvas.fillRect(clientRect(), {1, 0, 0, 1});
        drawOverlays();
        canvas.endDraw();
        ++paints;
    }
    void onFieldChanged(EditField*) override { ++changes; }
    void onAreaChanged(TextArea*) override { ++changes; }
    void onFieldKey(EditField* f, int key) override {
        if (key == kKeyTab) focusField(f == &name ? &pin : &name);
    }
};

std::string point(float x, float y) {
    return std::to_string(int(x)) + " " + std::to_string(int(y));
}

std::string clipboard() {
    std::string out = (std::filesystem::current_path() / "text_edit_clipboard.txt").string();
    EXPECT_EQ(runWhilePumping("xclip -o -selection clipboard > " + out), 0);
    return test::readFile(out);
}

TEST(TextEditWindow, FieldsTakeTypingSelectionAndTheClipboard) {
    ASSERT_TRUE(initUi()) << "needs an X server";
    ASSERT_TRUE(Canvas::loadBuiltinFonts());
    TestOwner owner;
    DemoWindow w(owner);
    w.name.hint = u"Your name";
    w.pin.password = w.pin.digitsOnly = true;
    w.pin.hint = u"PIN";
    ASSERT_NE(w.createWindow("Kivo text fields", 0, 0, 900, 600, true), 0u);
    pumpUi(5000, [&] { return w.paints > 0; });
    ASSERT_GT(w.paints, 0);

    // A click focuses the field; typing arrives through the input method, é included (a layout that has it
    // on a key of its own, so xdotool need not remap a spare key).
    Rect nb = DemoWindow::nameBox();
    ASSERT_EQ(xdo("mousemove " + point(nb.x + 30, nb.y + 20) + " click 1"), 0);
    ASSERT_EQ(w.focusedField, &w.name);
    ASSERT_EQ(runWhilePumping("setxkbmap fr"), 0);
    ASSERT_EQ(xdo("type --delay 30 'Ren\xC3\xA9 Dupont'"), 0);
    ASSERT_EQ(runWhilePumping("setxkbmap us"), 0);
    EXPECT_EQ(w.name.text, u"Ren\u00e9 Dupont");
    EXPECT_EQ(w.changes, 11);

    // Drag across "Dupont" selects it; Ctrl+C copies it.
    CanvasLayout l(w.canvas, w.name.text, w.bodyFont(15, 400), -1, true);
    float left = nb.x + DemoWindow::kPad - w.name.scrollX, y = nb.y + nb.height / 2;
    ASSERT_EQ(xdo("mousemove " + point(left + l.caret(5).x + 1, y) + " mousedown 1 mousemove " +
                  point(left + l.caret(8).x, y) + " mousemove " + point(left + l.caret(11).x + 20, y) +
                  " mouseup 1"),
              0);
    EXPECT_EQ(w.name.anchor, 5u);
    EXPECT_EQ(w.name.caret, 11u);
    ASSERT_EQ(xdo("key ctrl+c"), 0);
    EXPECT_EQ(clipboard(), "Dupont");
    std::string shot = screenshot("text_edit_fields.png");
    std::printf("screenshot: %s\n", shot.c_str());

    // A double click selects everything.
    ASSERT_EQ(xdo("mousemove " + point(left + l.caret(2).x, y) + " click --repeat 2 --delay 60 1"), 0);
    EXPECT_EQ(w.name.anchor, 0u);
    EXPECT_EQ(w.name.caret, 11u);

    // Tab moves to the PIN field: only digits go in, shown as bullets, and Ctrl+C leaves the clipboard alone.
    ASSERT_EQ(xdo("key Tab"), 0);
    ASSERT_EQ(w.focusedField, &w.pin);
    ASSERT_EQ(xdo("type --delay 30 '12ab34'"), 0);
    EXPECT_EQ(w.pin.text, u"1234");
    screenshot("text_edit_pin.png");
    ASSERT_EQ(xdo("key ctrl+a key ctrl+c"), 0);
    EXPECT_EQ(clipboard(), "Dupont");
    ASSERT_EQ(xdo("key ctrl+x"), 0);
    EXPECT_TRUE(w.pin.text.empty());
    EXPECT_EQ(clipboard(), "Dupont");

    // A pasted mebibyte goes in up to the field's bound, and the field keeps answering at once.
    std::string big = (std::filesystem::current_path() / "text_edit_big.txt").string();
    {
        std::ofstream out(big);
        for (int i = 0; i < 16384; ++i) out << "word " << i % 10 << " and more text, line " << i << "\n";
    }
    ASSERT_GE(std::filesystem::file_size(big), 1u << 19);
    ASSERT_EQ(runWhilePumping("head -c 1048576 " + big + " > " + big +
                              ".1m && xclip -selection clipboard < " + big + ".1m"),
              0);
    ASSERT_EQ(xdo("mousemove " + point(nb.x + 30, nb.y + 20) + " click 1 key ctrl+a key ctrl+v"), 0);
    EXPECT_EQ(w.name.text.size(), kFieldMaxLength);
    EXPECT_EQ(w.name.text.find(u'\n'), std::u16string::npos);
    std::u16string full = w.name.text;
    ASSERT_EQ(xdo("key End type --delay 30 'xyz'"), 0);
    EXPECT_EQ(w.name.text, full);  // nothing more goes in
    ASSERT_EQ(xdo("key BackSpace BackSpace BackSpace type --delay 30 'xyz'"), 0);
    EXPECT_EQ(w.name.text.substr(w.name.text.size() - 3), u"xyz");
}

TEST(TextEditWindow, ABlinkOfTheCaretDrawsOnlyItsFieldAgain) {
    ASSERT_TRUE(initUi()) << "needs an X server";
    ASSERT_TRUE(Canvas::loadBuiltinFonts());
    TestOwner owner;
    DemoWindow w(owner);
    ASSERT_NE(w.createWindow("Kivo caret", 0, 0, 900, 600, true), 0u);
    pumpUi(5000, [&] { return w.paints > 0; });
    ASSERT_EQ(xdo("mousemove 1200 900"), 0);  // away from the window: no hover to draw
    w.focusField(&w.name);
    int before = w.paints;
    pumpUi(5000, [&] { return w.paints > before; });
    // From now on every paint would be red all over; a blink lets it show only around the caret.
    w.redOnTop = true;
    before = w.paints;
    WindowMessage blink;
    blink.code = MsgCode::timer;
    blink.timerId = kCaretTimer;
    deliverMessage(w.hwnd, blink);
    pumpUi(5000, [&] { return w.paints > before; });
    ASSERT_GT(w.paints, before);
    pumpUi(100);
    std::string path = screenshot("text_edit_blink.png");
    DecodedImage shot;
    ASSERT_TRUE(decodeImage(test::readFile(path), ImageLimits{}, shot));
    auto px = [&](float x, float y) {
        return shot.pixels[size_t(y) * size_t(shot.width) + size_t(x)] & 0xFFFFFF;
    };
    const float windowX = 0, windowY = 0;  // no window manager: where it was made
    const Rect text = w.name.textRect;
    EXPECT_EQ(px(windowX + text.x + 20, windowY + text.y + text.height / 2), 0xFF0000u);
    EXPECT_NE(px(windowX + DemoWindow::pinBox().x + 20, windowY + DemoWindow::pinBox().y + 20), 0xFF0000u);
    EXPECT_NE(px(windowX + 300, windowY + 400), 0xFF0000u);
}

TEST(TextEditWindow, AKeystrokeInTheAreaDrawsOnlyItsRowsAgain) {
    ASSERT_TRUE(initUi()) << "needs an X server";
    ASSERT_TRUE(Canvas::loadBuiltinFonts());
    TestOwner owner;
    DemoWindow w(owner);
    std::u16string text;
    for (int i = 0; i < 12; ++i) text += u"Line of the letter\n";
    w.body.setText(text);
    ASSERT_NE(w.createWindow("Kivo area rows", 0, 0, 900, 600, true), 0u);
    pumpUi(5000, [&] { return w.paints > 0; });
    ASSERT_EQ(xdo("mousemove 1200 900"), 0);
    w.focusArea(&w.body);
    w.body.setCaret(19 + 4, false);  // in the second line
    w.invalidate();
    int before = w.paints;
    pumpUi(5000, [&] { return w.paints > before; });
    // Every paint from now on would be red all over: a keystroke lets it show only on its own row.
    w.redOnTop = true;
    before = w.paints;
    test::sendChars(w.hwnd, u"x");
    pumpUi(5000, [&] { return w.paints > before; });
    ASSERT_GT(w.paints, before);
    pumpUi(100);
    DecodedImage shot;
    ASSERT_TRUE(decodeImage(test::readFile(screenshot("text_edit_area_rows.png")), ImageLimits{}, shot));
    auto px = [&](float x, float y) {
        return shot.pixels[size_t(y) * size_t(shot.width) + size_t(x)] & 0xFFFFFF;
    };
    const Rect v = DemoWindow::bodyView();
    const CaretBox c = w.body.caretRect(w.canvas);
    EXPECT_EQ(px(v.x + v.width - 10, v.y + c.y + c.height / 2), 0xFF0000u);  // the edited row, all across
    EXPECT_NE(px(v.x + 10, v.y + c.y + 5 * c.height), 0xFF0000u);            // rows below it
    EXPECT_NE(px(v.x + 10, v.y + c.y - 1.5f * c.height), 0xFF0000u);         // the row above
    EXPECT_NE(px(DemoWindow::nameBox().x + 20, DemoWindow::nameBox().y + 20), 0xFF0000u);
}

// The area's pixels, with a rim around it, in a picture of the whole screen (no window manager: the window
// lies where it was made).
std::vector<std::uint32_t> areaPixels(const std::string& name) {
    DecodedImage shot;
    EXPECT_TRUE(decodeImage(test::readFile(screenshot(name)), ImageLimits{}, shot));
    std::vector<std::uint32_t> out;
    const Rect v = DemoWindow::bodyView();
    for (int y = int(v.y) - 4; y < int(v.y + v.height) + 4; ++y)
        for (int x = int(v.x) - 4; x < int(v.x + v.width) + 4; ++x)
            out.push_back(size_t(y) < size_t(shot.height) && size_t(x) < size_t(shot.width)
                              ? shot.pixels[size_t(y) * size_t(shot.width) + size_t(x)] & 0xFFFFFF
                              : 0);
    return out;
}

TEST(TextEditWindow, FramesOfTypingOnTheScreenMatchAWholePaint) {
    ASSERT_TRUE(initUi()) << "needs an X server";
    ASSERT_TRUE(Canvas::loadBuiltinFonts());
    TestOwner owner;
    DemoWindow w(owner);
    // Short lines, a paragraph that wraps, a right-to-left one that wraps, and enough below to scroll.
    std::u16string text =
        u"Dear Ada,\n\nThe figures for March came in this morning and they look better than we "
        u"feared, though travel is still over budget.\n";
    for (int i = 0; i < 14; ++i)
        text += u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD \u05D8\u05D5\u05D1 ";
    text += u"\n";
    for (int i = 0; i < 30; ++i) text += u"Line of the letter, with a few words\n";
    w.body.setText(text);
    ASSERT_NE(w.createWindow("Kivo area frames", 0, 0, 900, 600, true), 0u);
    pumpUi(5000, [&] { return w.paints > 0; });
    ASSERT_EQ(xdo("mousemove 1200 900"), 0);
    w.focusArea(&w.body);
    killWindowTimer(w.hwnd, kCaretTimer);  // blinks come below, where they are wanted
    w.body.setCaret(40, false);            // inside the wrapped paragraph
    w.invalidate();
    int before = w.paints;
    pumpUi(5000, [&] { return w.paints > before; });
    // Each step waits for the frame it causes, drawn only where the window was told.
    auto step = [&](auto&& act) {
        int was = w.paints;
        act();
        pumpUi(5000, [&] { return w.paints > was; });
        pumpUi(30);
    };
    // The screen as the steps left it must be what one whole paint makes.
    auto matchesWhole = [&](const std::string& name) {
        std::vector<std::uint32_t> frames = areaPixels("text_edit_frames_" + name + ".png");
        step([&] { w.invalidate(); });
        std::vector<std::uint32_t> whole = areaPixels("text_edit_whole_" + name + ".png");
        ASSERT_EQ(frames.size(), whole.size());
        const int width = int(DemoWindow::bodyView().width) + 8;
        for (std::size_t i = 0; i < whole.size(); ++i) {
            int most = 0;
            for (int shift = 0; shift < 24; shift += 8)
                most =
                    std::max(most, std::abs(int(frames[i] >> shift & 0xFF) - int(whole[i] >> shift & 0xFF)));
            ASSERT_LE(most, 2) << name << ": stale pixel at " << i % width << "," << i / width
                               << " of the area";
        }
    };
    WindowMessage blink;
    blink.code = MsgCode::timer;
    blink.timerId = kCaretTimer;

    for (char16_t ch : std::u16string(u"quick "))
        step([&] { test::sendChars(w.hwnd, std::u16string(1, ch)); });
    step([&] { test::sendKey(w.hwnd, kKeyBackspace); });
    step([&] { test::sendKey(w.hwnd, kKeyEnter); });
    step([&] { test::sendChars(w.hwnd, u"new line"); });
    step([&] { deliverMessage(w.hwnd, blink); });
    step([&] { test::sendKey(w.hwnd, kKeyDown); });
    step([&] { test::sendKey(w.hwnd, kKeyDown); });  // into the right-to-left paragraph
    step([&] { test::sendChars(w.hwnd, u"\u05D0\u05D1 "); });
    step([&] { deliverMessage(w.hwnd, blink); });  // the caret's line alone, off and on
    step([&] { deliverMessage(w.hwnd, blink); });
    step([&] { test::sendKey(w.hwnd, kKeyDown, false, true); });
    step([&] { test::sendKey(w.hwnd, kKeyLeft); });
    matchesWhole("selecting");  // rows of a paragraph, not all of it, drawn again
    step([&] { test::sendKey(w.hwnd, kKeyBackspace, true); });
    matchesWhole("typing");
    step([&] { test::sendKey(w.hwnd, kKeyPageDown); });
    step([&] { test::sendChars(w.hwnd, u"after the scroll"); });
    step([&] { test::sendKey(w.hwnd, kKeyEnter); });
    step([&] { deliverMessage(w.hwnd, blink); });
    matchesWhole("scrolled");
}

TEST(TextEditWindow, AreaTakesTypingSelectionAndAMebibytePaste) {
    ASSERT_TRUE(initUi()) << "needs an X server";
    ASSERT_TRUE(Canvas::loadBuiltinFonts());
    TestOwner owner;
    DemoWindow w(owner);
    w.body.hint = u"Write your message";
    ASSERT_NE(w.createWindow("Kivo text area", 0, 0, 900, 600, true), 0u);
    pumpUi(5000, [&] { return w.paints > 0; });

    Rect v = DemoWindow::bodyView();
    ASSERT_EQ(xdo("mousemove " + point(v.x + 40, v.y + 40) + " click 1"), 0);
    ASSERT_EQ(w.focusedArea, &w.body);
    ASSERT_EQ(runWhilePumping("setxkbmap fr"), 0);
    ASSERT_EQ(xdo("type --delay 30 'Bonjour '"), 0);
    ASSERT_EQ(xdo("key Return type --delay 30 'Voil\xC3\xA0 le caf\xC3\xA9 du matin'"), 0);
    ASSERT_EQ(runWhilePumping("setxkbmap us"), 0);
    EXPECT_EQ(w.body.text, u"Bonjour \nVoil\u00e0 le caf\u00e9 du matin");

    // A double click on "caf\u00e9" selects the word; a drag from the first line's start into the second
    // selects across the break.
    AreaLayout* l = w.body.layout(w.canvas, v.width);
    ASSERT_NE(l, nullptr);
    CaretBox cafe = l->caret(20);
    ASSERT_EQ(xdo("mousemove " + point(v.x + cafe.x + 6, v.y + cafe.y + cafe.height / 2) +
                  " click --repeat 2 --delay 60 1"),
              0);
    EXPECT_EQ(w.body.selectedText(), u"caf\u00e9");
    CaretBox second = l->caret(12);
    ASSERT_EQ(
        xdo("mousemove " + point(v.x + 1, v.y + 5) + " mousedown 1 mousemove " + point(v.x + 30, v.y + 10) +
            " mousemove " + point(v.x + second.x, v.y + second.y + second.height / 2) + " mouseup 1"),
        0);
    EXPECT_EQ(w.body.selectedText(), u"Bonjour \nVoi");
    pumpUi(200);
    screenshot("text_edit_area.png");

    // A mebibyte of text pasted at the end goes in whole; typing right after it still lands at once.
    std::string big = (std::filesystem::current_path() / "text_edit_area_big.txt").string();
    {
        std::ofstream out(big);
        for (int i = 0; out.tellp() < (1 << 20); ++i)
            out << "Line " << i << " of the pasted report, with enough words to wrap in the area.\n";
    }
    std::size_t size = std::filesystem::file_size(big);
    ASSERT_EQ(runWhilePumping("xclip -selection clipboard < " + big), 0);
    std::size_t typed = w.body.text.size();
    ASSERT_EQ(xdo("key ctrl+End key ctrl+v"), 0);
    pumpUi(20000, [&] { return w.body.text.size() > size; });
    ASSERT_EQ(w.body.text.size(), typed + size);
    int before = w.paints;
    ASSERT_EQ(xdo("type --delay 30 'Fin.'"), 0);
    EXPECT_EQ(w.body.text.substr(w.body.text.size() - 4), u"Fin.");
    EXPECT_GT(w.paints, before);
    // The view followed the caret to the end.
    CaretBox end = w.body.caretRect(w.canvas);
    EXPECT_GE(end.y - w.body.scrollY, 0);
    EXPECT_LE(end.y + end.height - w.body.scrollY, v.height);
    screenshot("text_edit_area_end.png");
    ASSERT_EQ(xdo("key ctrl+z"), 0);
    EXPECT_EQ(w.body.text.size(), typed + size);
    ASSERT_EQ(xdo("key ctrl+z"), 0);
    EXPECT_EQ(w.body.text.size(), typed);
}

}  // namespace
}  // namespace kivo
