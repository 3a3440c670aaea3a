// A real window on the X server (run under Xvfb), driven with xdotool like a person would, and
// photographed: the icon sheet, check boxes, a tooltip, a toast and an open menu.

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "platform/ui_thread.h"
#include "tests/support/read_file.h"
#include "tests/ui/desktop.h"
#include "tests/ui/test_owner.h"
#include "ui/clipboard_text.h"
#include "ui/icons.h"
#include "ui/surface.h"
#include "ui/wide_text.h"

namespace kivo {
namespace {

constexpr int kMenuButton = 70;
constexpr int kCheckBox = 71;
constexpr int kToolButton = 72;
constexpr int kTarget = 73;

class SheetWindow : public Surface {
public:
    using Surface::Surface;

    int paints = 0;
    bool checks[3] = {false, true, false};
    std::u16string typed;
    std::vector<int> keys;
    std::vector<bool> presses;  // true for a double click
    std::vector<float> wheel;
    int menuChoice = -1;

    static Rect menuButton() { return {1040, 16, 120, 34}; }
    static Rect toolButton(int i) { return {820 + 44.0f * i, 16, 36, 34}; }
    static Rect target() { return {820, 600, 340, 120}; }

    void paint() override {
        if (!canvas.beginDraw()) return;
        hots.clear();
        const Theme& t = theme();
        canvas.clear(t[Role::background]);
        canvas.drawLogo(20, 14, 44, 1);
        canvas.drawText(u"Kivo icon sheet", {90, 14, 400, 44}, headFont(22, 600, true), t[Role::text],
                        kAlignLeft, true, true, false);

        // Every icon of the table with its name.
        for (size_t i = 0; i < kIconCount; ++i) {
            float x = 20 + (i % 10) * 78.0f, y = 80 + (i / 10) * 78.0f;
            canvas.fillRound({x, y, 70, 70}, t.smallRadius, t[Role::panel]);
            canvas.drawIcon(kIcons[i].name, x + 23, y + 10, 24, t[Role::text], 2, false);
            canvas.drawText(toWide(kIcons[i].name), {x + 2, y + 44, 66, 20}, bodyFont(11, 500), t[Role::dim],
                            kAlignCentre, true, true, false);
        }
        canvas.drawIcon("star-fill", 20 + 7 * 78 + 23, 80 + 5 * 78 + 10, 24, t[Role::warning], 2, false);

        // Text in the three families, at their weights.
        float y = 560;
        const std::pair<const char16_t*, int> faces[] = {
            {u"DM Sans", 400}, {u"DM Sans", 500}, {u"DM Sans", 600},    {u"DM Sans", 700},
            {u"Oswald", 400},  {u"Oswald", 700},  {u"Space Mono", 400}, {u"Space Mono", 700}};
        for (size_t i = 0; i < std::size(faces); ++i) {
            FontSpec f;
            f.family = faces[i].first;
            f.size = 14;
            f.weight = faces[i].second;
            canvas.drawText(std::u16string(faces[i].first) + u" " + toWide(std::to_string(faces[i].second)) +
                                u": Quarterly report — café résumé",
                            {20 + (i % 2) * 390.0f, y + (i / 2) * 24.0f, 380, 24}, f, t[Role::text],
                            kAlignLeft, true, true, false);
        }
        canvas.drawText(u"Typed: " + typed, {20, 660, 760, 24}, bodyFont(14, 400), t[Role::accent],
                        kAlignLeft, true, true, false);
        canvas.drawText(u"An ellipsis cuts this line because it is much longer than the space it has",
                        {20, 690, 300, 24}, bodyFont(14, 400), t[Role::dim], kAlignLeft, true, true, false);

        // Check boxes: clear, ticked, mixed.
        for (int i = 0; i < 3; ++i) {
            Rect box{820 + 110.0f * i, 80, 18, 18};
            checkBox(box, checks[i], i == 2, t[Role::muted], t[Role::accent]);
            canvas.drawText(i == 0   ? u"Unread"
                            : i == 1 ? u"Flagged"
                                     : u"Mixed",
                            {box.x + 26, 76, 80, 26}, bodyFont(13, 400), t[Role::text], kAlignLeft, true,
                            true, false);
            addHot({box.x, 76, 100, 26}, kCheckBox).index = i;
        }

        // Tool buttons with tooltips, and the menu button.
        const char* tools[] = {"reply", "replyAll", "forward", "trash", "settings"};
        const char16_t* tips[] = {u"Reply (R)", u"Reply all", u"Forward", u"Delete", u"Settings"};
        for (int i = 0; i < 5; ++i)
            iconButton(tools[i], toolButton(i), kToolButton, t[Role::dim], tips[i], i == 0, t[Role::accent]);
        canvas.fillRound(menuButton(), t.smallRadius, t[Role::accent]);
        canvas.drawText(u"Menu", menuButton(), headFont(13, 600, true), t[Role::onAccent], kAlignCentre, true,
                        true, false);
        addHot(menuButton(), kMenuButton).tooltip = u"Open the menu";

        canvas.strokeRound(target(), t.radius, t[Role::panelBorder], 1);
        canvas.drawText(u"Click, double-click or scroll here", target(), bodyFont(13, 400), t[Role::muted],
                        kAlignCentre, true, true, false);
        addHot(target(), kTarget);

        drawOverlays();
        canvas.endDraw();
        ++paints;
    }

    void onMouseDown(float x, float y, bool dbl) override {
        if (target().contains(x, y)) presses.push_back(dbl);
        Surface::onMouseDown(x, y, dbl);
    }

    void onWheel(float x, float y, float delta) override { wheel.push_back(delta); }

    void onChar(char16_t ch) override {
        if (ch >= 32) typed.push_back(ch);
    }

    void onKey(int key, bool, bool) override {
        keys.push_back(key);
        if (key == kKeyEnter) toast(u"Moved 3 messages to Archive", false);
    }

    void click(const HotRect& h) override {
        if (h.kind == kHotToast) toastText.clear();
        if (h.kind == kCheckBox) checks[h.index] = !checks[h.index];
        if (h.kind == kMenuButton) {
            std::vector<MenuItem> items(6);
            items[0].label = u"Ada Lovelace";
            items[0].detail = u"ada@example.org";
            items[0].header = true;
            items[1].label = u"Message";
            items[1].section = true;
            const char* icons[] = {"reply", "forward", "move", "trash"};
            const char16_t* labels[] = {u"Reply", u"Forward", u"Move to folder…", u"Delete"};
            for (int i = 0; i < 4; ++i) {
                items[2 + i].label = labels[i];
                items[2 + i].icon = icons[i];
                items[2 + i].action = [this, i] { menuChoice = i; };
            }
            Rect b = menuButton();
            openMenu(b.x + b.width - 240, b.y + b.height + 4, std::move(items));
        }
    }
};

using test::runWhilePumping;
using test::screenshot;
using test::xdo;

TEST(Window, ShowsTheSheetAndTakesInputFromTheDesktop) {
    ASSERT_TRUE(initUi()) << "needs an X server";
    ASSERT_TRUE(Canvas::loadBuiltinFonts());
    TestOwner owner;
    SheetWindow w(owner);
    ASSERT_NE(w.createWindow("Kivo icon sheet", 0, 0, 1180, 740, true), 0u);
    pumpUi(5000, [&] { return w.paints > 0; });
    ASSERT_GT(w.paints, 0);
    Rect client = w.clientRect();
    EXPECT_FLOAT_EQ(client.width, 1180);

    // Hover a tool button: its tooltip shows.
    Rect tool = SheetWindow::toolButton(0);
    ASSERT_EQ(xdo("mousemove " + std::to_string(int(tool.x + 10)) + " " + std::to_string(int(tool.y + 10))),
              0);
    ASSERT_GE(w.hovered, 0);
    EXPECT_EQ(w.hots[w.hovered].tooltip, u"Reply (R)");

    // Typed text, non-ASCII included, reaches the window as characters; Enter shows a toast.
    // A layout that has é on a key of its own: xdotool need not remap a spare key for it, which races
    // with a busy test machine.
    ASSERT_EQ(runWhilePumping("setxkbmap fr"), 0);
    ASSERT_EQ(xdo("type --delay 40 'hé'"), 0);
    ASSERT_EQ(runWhilePumping("setxkbmap us"), 0);
    EXPECT_EQ(w.typed, u"h\u00e9");
    // The keypad gives digits while Num Lock is on, and moves the caret while it is off.
    w.keys.clear();
    ASSERT_EQ(xdo("key Num_Lock key KP_End key Num_Lock key KP_End"), 0);
    EXPECT_EQ(w.keys, (std::vector<int>{kKeyOther, '1', kKeyOther, kKeyEnd}));
    EXPECT_EQ(w.typed, u"h\u00e91");
    ASSERT_EQ(xdo("key Return"), 0);
    EXPECT_EQ(w.toastText, u"Moved 3 messages to Archive");
    pumpUi(300);
    std::string first = screenshot("window_test_tooltip.png");
    EXPECT_GT(std::filesystem::file_size(first), 20000u);

    // A press and a quick second press are a double click; the wheel arrives in notches.
    Rect t = SheetWindow::target();
    std::string at = std::to_string(int(t.x + 40)) + " " + std::to_string(int(t.y + 40));
    ASSERT_EQ(xdo("mousemove " + at + " click --repeat 2 --delay 60 1"), 0);
    ASSERT_EQ(w.presses.size(), 2u);
    EXPECT_FALSE(w.presses[0]);
    EXPECT_TRUE(w.presses[1]);
    ASSERT_EQ(xdo("click 5"), 0);
    ASSERT_EQ(xdo("click 4"), 0);
    EXPECT_EQ(w.wheel, (std::vector<float>{-120, 120}));

    // Tick the first check box.
    ASSERT_EQ(xdo("mousemove 835 89 click 1"), 0);
    EXPECT_TRUE(w.checks[0]);

    // Open the menu and rest on a row: the hover band follows the mouse.
    Rect mb = SheetWindow::menuButton();
    ASSERT_EQ(xdo("mousemove " + std::to_string(int(mb.x + 20)) + " " + std::to_string(int(mb.y + 10)) +
                  " click 1"),
              0);
    ASSERT_TRUE(w.menuOpen);
    Rect m = w.menuRect;
    float forwardRow = m.y + 6 + 70 + 28 + 34 + 17;
    ASSERT_EQ(xdo("mousemove " + std::to_string(int(m.x + 60)) + " " + std::to_string(int(forwardRow))), 0);
    pumpUi(200);
    std::string second = screenshot("window_test_menu.png");
    EXPECT_GT(std::filesystem::file_size(second), 20000u);
    std::printf("screenshots: %s %s\n", first.c_str(), second.c_str());

    // Choosing the row runs its action; a right release closes a menu without a context menu.
    ASSERT_EQ(xdo("click 1"), 0);
    EXPECT_FALSE(w.menuOpen);
    EXPECT_EQ(w.menuChoice, 1);
    ASSERT_EQ(xdo("mousemove " + std::to_string(int(mb.x + 20)) + " " + std::to_string(int(mb.y + 10)) +
                  " click 1"),
              0);
    ASSERT_TRUE(w.menuOpen);
    ASSERT_EQ(xdo("click 3"), 0);
    EXPECT_FALSE(w.menuOpen);

    // The text clipboard, both ways.
    copyText(w.hwnd, u"Quarterly report\nsecond line \u00e9");
    std::string out = (std::filesystem::current_path() / "window_test_clipboard.txt").string();
    ASSERT_EQ(runWhilePumping("xclip -o -selection clipboard > " + out), 0);
    EXPECT_EQ(test::readFile(out), "Quarterly report\nsecond line \xC3\xA9");
    ASSERT_EQ(runWhilePumping("printf 'from another program' | xclip -selection clipboard"), 0);
    EXPECT_EQ(pasteText(w.hwnd), u"from another program");

    // Leaving the window clears the hover.
    ASSERT_EQ(xdo("mousemove 1270 790"), 0);
    EXPECT_EQ(w.hovered, -1);
}

}  // namespace
}  // namespace kivo
