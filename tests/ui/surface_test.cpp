/*
 * Drives a Surface through a headless window and checks how it reacts to mouse, keys, menus,
 * toasts, tooltips, timers and closing. The Fixture builds the owner, the surface and its canvas.
 * A test then sets the regions, paints so that they become hit-testable, delivers messages and
 * reads what the overrides recorded. A change to the regions has no effect on hit testing until
 * the next paint, since paint() rebuilds the hot list from them. Positions in messages are device
 * pixels, while regions, menus and recorded positions are DIPs. Timers are checked by advancing
 * the headless clock by hand, so no test waits.
 */
#include "ui/surface.h"

#include <gtest/gtest.h>

#include <tuple>

#include "core/activity_log.h"
#include "core/error.h"
#include "tests/ui/injected_input.h"
#include "tests/ui/test_owner.h"

namespace kivo {
namespace {

struct Region {
    Rect rect;
    int kind;
    std::u16string tooltip;
    std::string key = {};  // which item of a list the region stands for
};

// Records each event that reaches an override, so a test can tell an event the base consumed from
// one it passed on. The switches swallowKeys and throwOnClick make the overrides act as a real
// window might.
class TestSurface : public Surface {
public:
    using Surface::Surface;

    std::vector<Region> regions;
    std::vector<HotRect> clicks;
    std::vector<std::tuple<int, bool, bool>> keys;
    std::u16string chars;
    std::vector<std::tuple<float, float, bool>> downs;
    std::vector<std::pair<float, float>> rightClicks;
    std::vector<float> wheels;
    int closeAsked = 0;
    bool swallowKeys = false;
    bool throwOnClick = false;

    // Regions are added in list order and the overlays after them, so a region's position in the
    // list is its index in hots, and an open menu or toast comes later than the regions. If
    // beginDraw() fails, the previous hot list stays as it was.
    void paint() override {
        if (!canvas.beginDraw()) return;
        hots.clear();
        canvas.clear(theme()[Role::background]);
        for (const Region& r : regions) {
            HotRect& h = addHot(r.rect, r.kind);
            h.tooltip = r.tooltip;
            h.key = r.key;
        }
        drawOverlays();
        canvas.endDraw();
    }
    // The press is recorded before the base handles it, because the base does the hit testing and
    // calls click(), which may throw.
    void onMouseDown(float x, float y, bool dbl) override {
        downs.emplace_back(x, y, dbl);
        Surface::onMouseDown(x, y, dbl);
    }
    // Setting swallowChar here makes the surface drop the character message that follows this key.
    void onKey(int key, bool ctrl, bool shift) override {
        keys.emplace_back(key, ctrl, shift);
        if (swallowKeys) swallowChar = true;
    }
    void onChar(char16_t ch) override { chars.push_back(ch); }
    // The throw comes before anything is recorded, so a failed click leaves clicks unchanged. A
    // press on the toast arrives here like one on a region, and it is this override that clears
    // the text.
    void click(const HotRect& h) override {
        if (throwOnClick) throw Error("The server can't be reached.");
        if (h.kind == kHotToast) toastText.clear();
        clicks.push_back(h);
    }
    void onRightClick(float x, float y) override { rightClicks.emplace_back(x, y); }
    void onWheel(float x, float y, float delta) override {
        wheels.push_back(delta);
        Surface::onWheel(x, y, delta);
    }
    // Refuses the first request and agrees to each later one, so one surface covers both outcomes.
    bool onClose() override {
        ++closeAsked;
        return closeAsked > 1;
    }
};

// A headless window of width by height DIPs at the DPI, painted into an image of its size.
struct Fixture {
    // The owner is declared before the surface that refers to it, so it is built first and
    // destroyed last.
    TestOwner owner;
    TestSurface s{owner};
    float scale;
    // The window and the image get the same pixel size: 800 by 600 DIPs at 120 DPI has scale 1.25
    // and gives 1000 by 750 pixels. The closing paint runs with no regions, so tests that set some
    // must paint again.
    Fixture(float widthDip = 800, float heightDip = 600, int dpi = 96) : scale(dpi / 96.0f) {
        EXPECT_TRUE(Canvas::loadBuiltinFonts());
        EXPECT_NE(createHeadlessWindow(&s, int(widthDip * scale), int(heightDip * scale), dpi), 0u);
        s.canvas.useImage(int(widthDip * scale), int(heightDip * scale), float(dpi));
        s.paint();
    }
    // x and y are device pixels. They equal DIPs only at 96 DPI, so tests at another DPI convert
    // with px() or give pixels on purpose.
    std::intptr_t send(MsgCode code, int x = 0, int y = 0) {
        WindowMessage m;
        m.code = code;
        m.x = x;
        m.y = y;
        return deliverMessage(s.hwnd, m);
    }
    void key(int k, bool ctrl = false, bool shift = false) { test::sendKey(s.hwnd, k, ctrl, shift); }
    void character(char16_t ch) { test::sendChars(s.hwnd, std::u16string_view(&ch, 1)); }
    // Pixel position of a DIP point.
    int px(float dip) const { return int(dip * scale); }
};

MenuItem row(const char16_t* label, std::function<void()> action = {}) {
    MenuItem m;
    m.label = label;
    m.action = std::move(action);
    return m;
}

TEST(Surface, LaterRegionWinsAndEdgesAreOutside) {
    Fixture f;
    f.s.regions = {{{10, 10, 100, 100}, 5, u"big"}, {{20, 20, 10, 10}, 6, u"small"}};
    f.s.paint();
    // The point (25, 25) lies in both regions, and the one added later is found. (15, 15) lies in
    // the big one alone.
    ASSERT_NE(f.s.hotAt(25, 25), nullptr);
    EXPECT_EQ(f.s.hotAt(25, 25)->kind, 6);
    EXPECT_EQ(f.s.hotAt(15, 15)->kind, 5);
    EXPECT_EQ(f.s.hotAt(110, 50), nullptr);  // x = left + width
    EXPECT_EQ(f.s.hotAt(50, 110), nullptr);
    f.send(MsgCode::leftDown, 25, 25);
    ASSERT_EQ(f.s.clicks.size(), 1u);
    EXPECT_EQ(f.s.clicks[0].kind, 6);
}

// A row's button that takes its row away moves the next row under the pointer: the second press of a
// double click lands there and does nothing. On the same row, or a press of its own, it acts.
TEST(Surface, ADoubleClicksSecondPressOnARowThatMovedUpDoesNothing) {
    Fixture f;
    f.s.regions = {{{10, 10, 80, 30}, 7, u"", "first"}, {{10, 40, 80, 30}, 7, u"", "second"}};
    f.s.paint();
    f.send(MsgCode::leftDown, 20, 20);
    f.send(MsgCode::leftUp, 20, 20);
    ASSERT_EQ(f.s.clicks.size(), 1u);
    // Both rows have kind 7, so only the key tells them apart. After the erase and the move to y =
    // 10, the point (20, 20) that hit "first" hits "second", once paint() has rebuilt the hot
    // list.
    f.s.regions.erase(f.s.regions.begin());
    f.s.regions[0].rect.y = 10;
    f.s.paint();
    f.send(MsgCode::leftDoubleClick, 20, 20);
    EXPECT_EQ(f.s.clicks.size(), 1u);
    // A single press always counts as a new one. It also makes "second" the row pressed last,
    // which is why the double click after it acts.
    f.send(MsgCode::leftDown, 20, 20);
    ASSERT_EQ(f.s.clicks.size(), 2u);
    EXPECT_EQ(f.s.clicks[1].key, "second");
    // Both presses on the row that stayed: both act.
    f.send(MsgCode::leftDoubleClick, 20, 20);
    EXPECT_EQ(f.s.clicks.size(), 3u);
}

TEST(Surface, MouseLeavingClearsHover) {
    Fixture f;
    f.s.regions = {{{10, 10, 100, 100}, 5, u""}};
    f.s.paint();
    f.send(MsgCode::mouseMove, 50, 50);
    // hovered is an index into hots, with -1 for none.
    EXPECT_EQ(f.s.hovered, 0);
    EXPECT_TRUE(f.s.isHot({10, 10, 100, 999}));  // height not compared
    f.send(MsgCode::mouseLeave);
    EXPECT_EQ(f.s.hovered, -1);
    EXPECT_EQ(f.s.mouseX, -1);
    EXPECT_EQ(f.s.mouseY, -1);
    EXPECT_FALSE(f.s.isHot({10, 10, 100, 100}));
}

TEST(Surface, PixelsBecomeDips) {
    Fixture f(800, 600, 120);
    f.send(MsgCode::leftDown, 120, 60);
    ASSERT_EQ(f.s.downs.size(), 1u);
    // 120 DPI is scale 1.25, so pixel (120, 60) becomes (96, 48). At 192 DPI the scale is 2 and
    // the same pixel gives x = 60.
    EXPECT_FLOAT_EQ(std::get<0>(f.s.downs[0]), 96);
    EXPECT_FLOAT_EQ(std::get<1>(f.s.downs[0]), 48);
    // After a DPI change the same pixel is a different point.
    WindowMessage m;
    m.code = MsgCode::dpiChanged;
    m.dpi = 192;
    deliverMessage(f.s.hwnd, m);
    f.send(MsgCode::leftDoubleClick, 120, 60);
    EXPECT_FLOAT_EQ(std::get<0>(f.s.downs[1]), 60);
    EXPECT_TRUE(std::get<2>(f.s.downs[1]));
}

TEST(Surface, MinimumTrackSizeFollowsTheDpi) {
    Fixture f(800, 600, 144);
    WindowMessage m;
    m.code = MsgCode::getMinMaxInfo;
    deliverMessage(f.s.hwnd, m);
    // The least size is 560 by 420 DIPs, reported in pixels: at 144 DPI the scale is 1.5, which
    // gives 840 by 630.
    EXPECT_EQ(m.minWidth, 840);
    EXPECT_EQ(m.minHeight, 630);
}

TEST(Surface, WheelNotchesArriveAsDeltas) {
    Fixture f;
    WindowMessage m;
    m.code = MsgCode::wheel;
    m.delta = 120;
    deliverMessage(f.s.hwnd, m);
    m.delta = -240;
    deliverMessage(f.s.hwnd, m);
    EXPECT_EQ(f.s.wheels, (std::vector<float>{120, -240}));
    // Nothing here scrolls: the base reports that.
    EXPECT_FALSE(f.s.wheelScroll(10, 10, 120));
}

TEST(Surface, EscWithAMenuOpenOnlyClosesIt) {
    Fixture f;
    f.s.openMenu(10, 10, {row(u"Reply")});
    f.key(kKeyEscape);
    EXPECT_FALSE(f.s.menuOpen);
    EXPECT_TRUE(f.s.keys.empty());
    f.key(kKeyEscape);  // without a menu the window sees it
    EXPECT_EQ(f.s.keys.size(), 1u);
}

TEST(Surface, RightReleaseWithAMenuOpenOnlyClosesIt) {
    Fixture f;
    f.s.openMenu(10, 10, {row(u"Reply")});
    f.send(MsgCode::rightUp, 50, 50);
    EXPECT_FALSE(f.s.menuOpen);
    EXPECT_TRUE(f.s.rightClicks.empty());
    f.send(MsgCode::rightUp, 50, 50);
    EXPECT_EQ(f.s.rightClicks.size(), 1u);
}

TEST(Surface, ControlCharactersReachTheWindowAndSwallowDropsOne) {
    Fixture f;
    f.character(1);    // Ctrl+A
    f.character(127);  // Ctrl+Backspace
    f.character(u'\u00e9');
    EXPECT_EQ(f.s.chars, (std::u16string{1, 127, u'\u00e9'}));
    f.s.swallowKeys = true;
    f.key('N', false, true);
    f.character(u'N');  // the key's character is dropped
    f.character(u'x');  // the next one is not
    EXPECT_EQ(f.s.chars.back(), u'x');
    // The three characters from before plus the x make four; the N is missing.
    EXPECT_EQ(f.s.chars.size(), 4u);
    // Any key down clears a pending swallow.
    f.s.swallowChar = true;
    f.s.swallowKeys = false;
    f.key('Q');
    f.character(u'q');
    EXPECT_EQ(f.s.chars.back(), u'q');
}

TEST(Surface, F1AsksForTheShortcutPage) {
    Fixture f;
    f.key(kKeyF1);
    // F1 is handled before onKey(), so the owner hears of it and the window's own key list stays
    // empty.
    EXPECT_EQ(f.owner.shortcuts, 1);
    EXPECT_TRUE(f.s.keys.empty());
    EXPECT_GE(f.owner.activity, 1);
}

TEST(Surface, MenuRowsRunTheirActionAfterClosing) {
    Fixture f;
    int chosen = -1;
    // Starts as true so that the check for false also proves that the action ran and wrote to it.
    bool openWhenRun = true;
    std::vector<MenuItem> items;
    MenuItem section = row(u"Move to");
    section.section = true;
    items.push_back(section);
    items.push_back(row(u"Archive", [&] { chosen = 1; }));
    items.push_back(row(u"Trash", [&] {
        chosen = 2;
        openWhenRun = f.s.menuOpen;
    }));
    f.s.openMenu(100, 100, std::move(items));
    f.s.paint();
    // Rows: 6 + section 28, then 34 each.
    f.send(MsgCode::leftDown, 150, 100 + 6 + 28 + 34 + 10);
    // The press was at y = 178. The section title covers 106 to 134, Archive 134 to 168 and Trash
    // 168 to 202, so Trash is chosen.
    EXPECT_EQ(chosen, 2);
    EXPECT_FALSE(openWhenRun);
    EXPECT_FALSE(f.s.menuOpen);
    // A press on a menu row is used up by the menu and never reaches click().
    EXPECT_TRUE(f.s.clicks.empty());

    // A press on a section title closes the menu and runs nothing.
    chosen = -1;
    f.s.openMenu(100, 100, {section, row(u"Archive", [&] { chosen = 1; })});
    f.s.paint();
    f.send(MsgCode::leftDown, 150, 100 + 6 + 10);
    EXPECT_FALSE(f.s.menuOpen);
    EXPECT_EQ(chosen, -1);

    // An action may open another menu.
    f.s.openMenu(100, 100, {row(u"More", [&] { f.s.openMenu(0, 0, {row(u"Inner")}); })});
    f.s.paint();
    f.send(MsgCode::leftDown, 150, 100 + 6 + 10);
    // The outer menu is closed before its action runs. Closing it afterwards would take the inner
    // menu away too.
    EXPECT_TRUE(f.s.menuOpen);
    EXPECT_EQ(f.s.menuItems[0].label, u"Inner");
}

// The parameter is the DPI. The expected values are DIPs, so they must hold unchanged at each
// scale.
class MenuGeometry : public ::testing::TestWithParam<int> {};

TEST_P(MenuGeometry, IsKeptInsideTheWindow) {
    Fixture f(800, 600, GetParam());
    f.s.openMenu(10000, 10000, {});
    f.s.layoutMenu();
    // A menu without rows shows the bare limits: the least width of 220, and a height of 12 made
    // of 6 above and 6 below the rows. Too far right or down, it is moved back to leave 8 DIPs to
    // the window's edge; too far left or up, it starts at 4.
    EXPECT_FLOAT_EQ(f.s.menuRect.width, 220);
    EXPECT_FLOAT_EQ(f.s.menuRect.height, 12);
    EXPECT_FLOAT_EQ(f.s.menuRect.x, 800 - 220 - 8);
    EXPECT_FLOAT_EQ(f.s.menuRect.y, 600 - 12 - 8);

    f.s.openMenu(-50, -50, {row(u"Reply"), row(u"Forward")});
    f.s.layoutMenu();
    EXPECT_FLOAT_EQ(f.s.menuRect.x, 4);
    EXPECT_FLOAT_EQ(f.s.menuRect.y, 4);
    EXPECT_FLOAT_EQ(f.s.menuRect.height, 12 + 2 * 34);

    std::u16string longLabel(200, u'W');
    f.s.openMenu(0, 0, {row(longLabel.c_str())});
    f.s.layoutMenu();
    // The 200 wide letters would need far more room, so this is the upper limit for a plain row.
    // The long detail of a header stops earlier, at 420.
    EXPECT_FLOAT_EQ(f.s.menuRect.width, 460);

    MenuItem header = row(u"Ada");
    header.header = true;
    header.detail = longLabel;
    f.s.openMenu(0, 0, {header});
    f.s.layoutMenu();
    EXPECT_FLOAT_EQ(f.s.menuRect.width, 420);
    EXPECT_FLOAT_EQ(f.s.menuRect.height, 12 + 70);

    // The drawn rows are registered where the layout put them.
    f.s.openMenu(100, 50, {header, row(u"Copy address"), row(u"Write to")});
    f.s.paint();
    ASSERT_GE(f.s.hots.size(), 2u);
    // The header takes up 70 DIPs of height but is not registered as a hot row, so the first entry
    // is "Copy address". Its index is the position in the menu's items, header included, hence 1.
    const HotRect& first = f.s.hots[0];
    EXPECT_EQ(first.kind, kHotMenuRow);
    EXPECT_EQ(first.index, 1);
    EXPECT_FLOAT_EQ(first.rect.y, 50 + 6 + 70);
    EXPECT_FLOAT_EQ(first.rect.x, 106);
    EXPECT_FLOAT_EQ(first.rect.height, 34);
}

INSTANTIATE_TEST_SUITE_P(Dpi, MenuGeometry, ::testing::Values(96, 192));

TEST(Surface, ToastsLeaveOnTimeAndAreLogged) {
    Fixture f;
    std::u16string eighty(80, u'a'), eightyOne(81, u'a');

    f.s.toast(eighty, false);
    // The time shown depends on length and kind: up to 80 characters stay 3800 ms, 81 already
    // 12000 ms, and the short warning below 7000 ms.
    EXPECT_EQ(pendingTimer(f.s.hwnd, kToastTimer), 3800);
    advanceHeadlessClock(3799);
    EXPECT_EQ(f.s.toastText, eighty);
    advanceHeadlessClock(1);
    EXPECT_TRUE(f.s.toastText.empty());
    EXPECT_EQ(pendingTimer(f.s.hwnd, kToastTimer), -1);

    f.s.toast(eightyOne, false);
    EXPECT_EQ(pendingTimer(f.s.hwnd, kToastTimer), 12000);
    // One millisecond is left when the next toast arrives. If the old timer kept running, the
    // warning would vanish almost at once.
    advanceHeadlessClock(11999);
    EXPECT_FALSE(f.s.toastText.empty());
    // A new toast replaces it and starts the time again.
    f.s.toast(u"Couldn't move the message.", true);
    EXPECT_EQ(pendingTimer(f.s.hwnd, kToastTimer), 7000);
    advanceHeadlessClock(6999);
    EXPECT_TRUE(f.s.toastWarning);
    advanceHeadlessClock(1);
    EXPECT_TRUE(f.s.toastText.empty());

    std::vector<LogEvent> log = recentEvents();
    // The log is not tied to this fixture, so the test asks for at least three events and reads
    // them from the end, where the newest is.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log.back().level, "warn");
    EXPECT_EQ(log.back().src, "this PC");
    EXPECT_EQ(log.back().msg, "Couldn't move the message.");
    EXPECT_EQ(log.back().ms, -1);
    EXPECT_EQ(log[log.size() - 2].level, "info");
}

TEST(Surface, ToastBoxFitsTheAreaAndTakesClicks) {
    Fixture f(400, 300);
    f.s.toast(std::u16string(300, u'w'), false);
    f.s.paint();
    // This reference points into hots, which the next paint() rebuilds, so it must not be used
    // after that. The toast is drawn last and is therefore the last entry.
    const HotRect& box = f.s.hots.back();
    EXPECT_EQ(box.kind, kHotToast);
    // 352 is the window's width of 400 less 24 on both sides.
    EXPECT_LE(box.rect.width, 352);
    EXPECT_FLOAT_EQ(box.rect.x + box.rect.width, 400 - 24);
    EXPECT_FLOAT_EQ(box.rect.y + box.rect.height, 300 - 26);
    EXPECT_GT(box.rect.height, 44);  // wrapped

    f.s.toast(u"Saved", false);
    f.s.paint();
    EXPECT_FLOAT_EQ(f.s.hots.back().rect.height, 44);
    // Copied rather than referenced, since the press changes the surface while the position is
    // still needed.
    Rect r = f.s.hots.back().rect;
    f.send(MsgCode::leftDown, int(r.x + 5), int(r.y + 5));
    EXPECT_TRUE(f.s.toastText.empty());
}

TEST(Surface, TooltipShowsBelowOrAboveItsRegion) {
    Fixture f(400, 300);
    f.owner.theme[Role::background] = {1, 1, 1, 1};
    f.s.regions = {{{100, 100, 40, 20}, 7, u"Reply"}, {{100, 270, 40, 20}, 8, u"Forward"}};
    f.s.paint();
    // The tooltip box is nearly black on the white window.
    auto tipAt = [&](float x, float y) { return (f.s.canvas.pixel(f.px(x), f.px(y)) & 0xFFFFFF) < 0x303030; };
    // The region ends at y = 120 and the box begins 6 below it, so the probe 3 further down falls
    // just inside the box.
    EXPECT_FALSE(tipAt(120, 120 + 6 + 3));
    f.send(MsgCode::mouseMove, 110, 110);
    f.s.paint();
    EXPECT_TRUE(tipAt(120, 120 + 6 + 3));  // below
    f.send(MsgCode::mouseMove, 110, 280);
    f.s.paint();
    // This region ends at 290 in a window 300 high, which leaves no room below. The box starts 32
    // above the region's top, at 238, and the probe is at 241.
    EXPECT_TRUE(tipAt(120, 270 - 32 + 3));  // above, the window's bottom being near
    // None while a menu is open.
    f.s.openMenu(300, 0, {row(u"Reply")});
    f.send(MsgCode::mouseMove, 110, 110);
    f.s.paint();
    EXPECT_FALSE(tipAt(120, 120 + 6 + 3));
}

// The regions change while the pointer stands still (a key opened a sheet, a click another view): the
// tooltip is that of the region now under the pointer, never that of whatever took the old one's place in
// the list, far from the pointer.
TEST(Surface, TheTooltipFollowsTheRegionsUnderAStillPointer) {
    Fixture f(400, 300, 192);
    f.s.regions = {{{100, 100, 40, 20}, 7, u"Reply"}};
    f.s.paint();
    f.send(MsgCode::mouseMove, f.px(110), f.px(110));
    // Paints once while recording and returns the texts drawn. The regions draw no text
    // themselves, so what comes back is the tooltip. Recording is switched off before the local
    // list goes out of scope.
    auto tooltips = [&] {
        std::vector<DrawnMark> marks;
        f.s.canvas.recordMarks(&marks);
        f.s.paint();
        f.s.canvas.recordMarks(nullptr);
        std::vector<std::u16string> out;
        for (const DrawnMark& m : marks) out.push_back(m.text);
        return out;
    };
    EXPECT_EQ(tooltips(), std::vector<std::u16string>{u"Reply"});
    // The old index 0 now belongs to "Far away", while the pointer at (110, 110) lies in "Here",
    // the second entry. No mouse move is sent, so painting itself has to find the hovered region
    // again.
    f.s.regions = {{{300, 250, 40, 20}, 8, u"Far away"}, {{90, 95, 60, 30}, 9, u"Here"}};
    EXPECT_EQ(tooltips(), std::vector<std::u16string>{u"Here"});
    EXPECT_EQ(f.s.hovered, 1);
    f.s.regions = {{{300, 250, 40, 20}, 8, u"Far away"}};
    EXPECT_TRUE(tooltips().empty());
    EXPECT_EQ(f.s.hovered, -1);
}

TEST(Surface, ClosuresRunAndErrorsBecomeWarnings) {
    Fixture f;
    int ran = 0;
    std::function<void()> work = [&] { ++ran; };
    WindowMessage m;
    m.code = MsgCode::closure;
    // The message carries only a pointer, so the function must live until it has run. Delivery
    // runs it at once, as the count straight afterwards shows.
    m.closure = &work;
    deliverMessage(f.s.hwnd, m);
    EXPECT_EQ(ran, 1);

    f.s.regions = {{{0, 0, 50, 50}, 3, u""}};
    f.s.paint();
    f.s.throwOnClick = true;
    // The error thrown by click() does not leave deliverMessage(); its text becomes a warning
    // toast.
    f.send(MsgCode::leftDown, 10, 10);
    EXPECT_EQ(f.s.toastText, u"The server can't be reached.");
    EXPECT_TRUE(f.s.toastWarning);
}

TEST(Surface, CloseAsksTheWindowAndDestroyEndsIt) {
    Fixture f;
    // The handle is kept apart because the surface's own hwnd is set to 0 once the window is
    // destroyed.
    WindowHandle w = f.s.hwnd;
    f.send(MsgCode::close);
    EXPECT_TRUE(windowExists(w));
    f.send(MsgCode::close);
    EXPECT_FALSE(windowExists(w));
    EXPECT_EQ(f.s.hwnd, 0u);
}

TEST(Surface, DeletingASurfaceDestroysItsWindowSilently) {
    TestOwner owner;
    // Declared outside the block so that the handle can still be checked after the surface is
    // gone.
    WindowHandle w;
    {
        TestSurface s(owner);
        w = createHeadlessWindow(&s, 100, 100, 96);
        ASSERT_TRUE(windowExists(w));
    }
    EXPECT_FALSE(windowExists(w));
}

TEST(Surface, FocusingAFieldStartsTheCaretBlink) {
    Fixture f;
    auto* field = reinterpret_cast<EditField*>(&f);  // only its address is kept
    f.s.focusField(field);
    EXPECT_EQ(pendingTimer(f.s.hwnd, kCaretTimer), 530);
    advanceHeadlessClock(530);
    // One tick of 530 ms turns the caret off. Taking the focus away turns it on again and stops
    // the timer, so it is not left in the hidden half of a blink.
    EXPECT_FALSE(f.s.caretOn);
    f.s.focusField(nullptr);
    EXPECT_TRUE(f.s.caretOn);
    EXPECT_EQ(pendingTimer(f.s.hwnd, kCaretTimer), -1);
}

// Hidden (in the tray), the caret stops blinking and shows; back in front, it blinks again.
TEST(Surface, AHiddenWindowsCaretRestsUntilItIsActiveAgain) {
    Fixture f;
    auto* field = reinterpret_cast<EditField*>(&f);  // only its address is kept
    f.s.focusField(field);
    // Brings the caret to its off state first; otherwise the check that hide() shows it would pass
    // without hide() doing anything.
    advanceHeadlessClock(530);
    f.s.hide();
    EXPECT_FALSE(isWindowVisible(f.s.hwnd));
    EXPECT_TRUE(f.s.caretOn);
    EXPECT_EQ(pendingTimer(f.s.hwnd, kCaretTimer), -1);
    WindowMessage active;
    active.code = MsgCode::activate;
    deliverMessage(f.s.hwnd, active);
    EXPECT_EQ(pendingTimer(f.s.hwnd, kCaretTimer), 530);
    // With no field focused, the same activate message must not start the timer again.
    f.s.focusField(nullptr);
    deliverMessage(f.s.hwnd, active);
    EXPECT_EQ(pendingTimer(f.s.hwnd, kCaretTimer), -1) << "no field, no caret";
}

}  // namespace
}  // namespace kivo
