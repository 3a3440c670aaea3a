// The main window's frame: the layout of its columns, the PIN screen's card, the empty reading pane and
// the four themes, painted into pictures.

#include <gtest/gtest.h>

#include "app/pin/pin_lock.h"
#include "app/theme_presets.h"
#include "tests/app/app_fixture.h"

namespace kivo {
namespace {

using test::rgbOf;

class AppFrame : public test::AppTest {
protected:
    App& unlocked(int width = 1200, int height = 760) {
        App& a = start(width, height);
        a.afterUnlock();
        // Without a mailbox the mailbox form opens over the frame.
        a.closeSheet();
        return a;
    }
};

TEST_F(AppFrame, ColumnsAreClampedToTheWindow) {
    struct {
        int width;
        float sidebar, list;
        bool pane;
        Rect sidebarRect, listRect, paneRect;
    } cases[] = {
        {1200, 264, 400, true, {0, 0, 264, 760}, {264, 0, 400, 760}, {664, 0, 536, 760}},
        {760, 300, 400, true, {0, 0, 260, 760}, {260, 0, 300, 760}, {560, 0, 200, 760}},  // minimum width
        {700, 264, 400, true, {0, 0, 200, 760}, {200, 0, 300, 760}, {500, 0, 200, 760}},
        {1200, 150, 1000, true, {0, 0, 200, 760}, {200, 0, 640, 760}, {840, 0, 360, 760}},
        {1200, 500, 100, true, {0, 0, 440, 760}, {440, 0, 300, 760}, {740, 0, 460, 760}},
        {1200, 264, 400, false, {0, 0, 264, 760}, {264, 0, 936, 760}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        App& a = unlocked(c.width, 760);
        a.sidebarWidth = c.sidebar;
        a.listWidth = c.list;
        a.paneByFolder[folderKey(0, "")] = c.pane;
        paint();
        auto same = [](Rect x, Rect y) {
            return x.x == y.x && x.y == y.y && x.width == y.width && x.height == y.height;
        };
        EXPECT_TRUE(same(a.sidebarRect, c.sidebarRect)) << c.width << " " << c.sidebar;
        EXPECT_TRUE(same(a.listRect, c.listRect)) << c.width << " " << c.list << " " << a.listRect.width;
        EXPECT_TRUE(same(a.paneRect, c.paneRect))
            << c.width << " " << a.paneRect.x << " " << a.paneRect.width;
        // The clamped widths are kept.
        EXPECT_EQ(a.sidebarWidth, c.sidebarRect.width);
        if (c.pane) {
            EXPECT_EQ(a.listWidth, c.listRect.width);
        }
        // The splitters: the sidebar's always, the list's only beside the pane.
        int splitters = 0;
        for (const HotRect& h : a.hots)
            splitters += h.kind == kHotSidebarSplitter ? 1 : h.kind == kHotListSplitter ? 10 : 0;
        EXPECT_EQ(splitters, c.pane ? 11 : 1);
    }
    // The pane off with a message open full size: no list and no list splitter.
    App& a = unlocked();
    a.paneByFolder[folderKey(0, "")] = false;
    a.listShown = false;
    paint();
    EXPECT_EQ(a.listRect.width, 0);
    EXPECT_EQ(a.paneRect.x, 264);
    EXPECT_EQ(a.paneRect.width, 936);
}

TEST_F(AppFrame, EveryThemePaintsItsColours) {
    std::vector<Theme> presets = themePresets();
    ASSERT_EQ(presets.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        App& a = unlocked();
        a.setTheme(i);
        EXPECT_EQ(store().getSetting("ui_theme", ""), presets[i].id);
        paint();
        const Theme& t = a.theme();
        EXPECT_EQ(t.id, presets[i].id);
        EXPECT_EQ(at(100, 700), role(Role::sidebar)) << t.id;
        EXPECT_EQ(at(500, 700), role(Role::listBackground)) << t.id;
        // The empty reading pane below its line (in "grey" a rounded card of the content colour).
        EXPECT_EQ(at(1100, 200), role(Role::background)) << t.id;
        EXPECT_EQ(at(1190, 20), role(t.id == "grey" ? Role::sidebar : Role::background)) << t.id;
    }
    // A sample of the exact colours the presets hold.
    EXPECT_EQ(rgbOf(presets[0][Role::sidebar]), 0x0a0e17u);
    EXPECT_EQ(rgbOf(presets[1][Role::accent]), 0x22d3eeu);
    EXPECT_EQ(rgbOf(presets[2][Role::listBackground]), 0xd0d2d5u);
    EXPECT_EQ(rgbOf(presets[3][Role::sidebar]), 0xf4efe7u);
    EXPECT_FLOAT_EQ(presets[1][Role::selected].a, 0.075f);
    EXPECT_EQ(presets[1].icon, "moon");
    EXPECT_EQ(presets[3].displayFont, u"Oswald");
}

TEST_F(AppFrame, TheStoredThemeIsChosenAtStartAndTheButtonCycles) {
    struct {
        const char* stored;
        int index;
    } cases[] = {{"grey", 2}, {"light", 3}, {"", 0}, {"solarized", 0}, {"Light", 0}};
    for (const auto& c : cases) {
        store().setSetting("ui_theme", c.stored);
        EXPECT_EQ(start().themeIndex, c.index) << c.stored;
    }
    App& a = start();
    a.setTheme(3);
    a.setTheme(a.themeIndex + 1);
    EXPECT_EQ(a.theme().id, "dark");
    a.setTheme(-1);
    EXPECT_EQ(a.theme().id, "light");
    EXPECT_EQ(store().getSetting("ui_theme", ""), "light");
}

TEST_F(AppFrame, ThePinCardSitsInTheMiddleAndHidesEverythingElse) {
    // On 760 x 480 the card for entering is at (180, 62), the one for choosing at (180, 34).
    PinLock(store()).setPin("2468");
    PinLock(store()).forget();
    App& a = start(760, 480);
    a.toast(u"A toast that must not show", false);
    paint();
    EXPECT_TRUE(a.locked);
    EXPECT_FALSE(a.choosingPin);
    const Theme& t = a.theme();
    Color card = t[Role::sidebar];
    for (float* ch : {&card.r, &card.g, &card.b}) *ch += (1 - *ch) * 0.035f;
    EXPECT_TRUE(test::sameColour(at(300, 65), rgbOf(card)));
    EXPECT_EQ(at(300, 60), role(Role::sidebar));
    EXPECT_TRUE(test::sameColour(at(183, 200), rgbOf(card)));
    EXPECT_EQ(at(178, 200), role(Role::sidebar));
    EXPECT_EQ(at(300, 62 + 316 + 2), role(Role::sidebar));
    // No region, no toast: only the fields could be clicked.
    for (const HotRect& h : a.hots) EXPECT_EQ(h.kind, kHotField);

    PinLock(store()).clear();
    start(760, 480);
    paint();
    EXPECT_TRUE(app->choosingPin);
    EXPECT_TRUE(test::sameColour(at(300, 37), rgbOf(card)));
    EXPECT_EQ(at(300, 32), role(Role::sidebar));
    EXPECT_TRUE(test::sameColour(at(300, 34 + 372 - 4), rgbOf(card)));
    // In "light" the card is the panel colour.
    app->setTheme(3);
    paint();
    EXPECT_EQ(at(300, 100), role(Role::panel));
}

TEST_F(AppFrame, TheFirstStartFillsMostOfTheWorkArea) {
    struct {
        PixelRect work, expected;
    } cases[] = {
        {{0, 0, 1920, 1080}, {192, 81, 1728, 999}},
        {{0, 27, 1280, 800}, {128, 85, 1152, 742}},  // a panel at the top
        {{1920, 0, 3201, 1441}, {2048, 108, 3072, 1332}},
    };
    for (const auto& c : cases) {
        PixelRect r = firstStartRect(c.work);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
}

}  // namespace
}  // namespace kivo
