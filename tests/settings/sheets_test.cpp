// The sheet host: sizes and places, the dimming with nothing clickable behind a sheet, closing, and the
// keys while a sheet is open.

#include <gtest/gtest.h>

#include "platform/keys.h"
#include "tests/settings/settings_fixture.h"

namespace kivo {
namespace {

class Sheets : public test::SettingsTest {};

TEST_F(Sheets, EachSheetHasItsSizeAndPlace) {
    struct Case {
        int sheet;
        float width, height;  // client
        Rect expected;
    };
    const Case cases[] = {
        {kSheetSettings, 1200, 760, {220, 20, 760, 720}},
        {kSheetSettings, 760, 480, {20, 20, 720, 440}},
        {kSheetAccountForm, 1200, 760, {320, 62, 560, 636}},
        {kSheetAccountForm, 760, 480, {100, 15, 560, 450}},
        {kSheetPrompt, 1200, 760, {360, 212, 480, 256}},
        {kSheetShortcuts, 1200, 760, {150, 20, 900, 720}},
        {kSheetShortcuts, 1200, 1000, {150, 120, 900, 760}},
        {kSheetShortcuts, 760, 480, {20, 20, 720, 440}},
        {kSheetLinkForm, 1200, 760, {320, 145, 560, 470}},
        {kSheetPicker, 1200, 760, {300, 233, 600, 294}},
        {kSheetEventCard, 1200, 760, {320, 170, 560, 420}},
        {kSheetEventEditor, 1200, 1000, {280, 90, 640, 820}},
        {3, 1200, 760, {320, 62, 560, 636}},  // a value no sheet has: the mailbox form
    };
    App& a = unlocked();
    for (const Case& c : cases) {
        a.sheet = c.sheet;
        Rect r = a.sheetRect({0, 0, c.width, c.height});
        EXPECT_FLOAT_EQ(r.x, c.expected.x) << c.sheet << " in " << c.width;
        EXPECT_FLOAT_EQ(r.y, c.expected.y) << c.sheet << " in " << c.width;
        EXPECT_FLOAT_EQ(r.width, c.expected.width) << c.sheet << " in " << c.width;
        EXPECT_FLOAT_EQ(r.height, c.expected.height) << c.sheet << " in " << c.width;
    }
    // The form grows with its server settings and with a sign-in code; the editor with what it measured.
    a.sheet = kSheetAccountForm;
    a.formServerOpen = true;
    EXPECT_FLOAT_EQ(a.sheetRect({0, 0, 1200, 1000}).height, 836);
    a.formMsMode = true;
    a.formMsCode = u"K1A2B";
    EXPECT_FLOAT_EQ(a.sheetRect({0, 0, 1200, 1000}).height, 910);
    a.sheet = kSheetEventEditor;
    a.eventEditorHeight = 300;
    EXPECT_FLOAT_EQ(a.sheetRect({0, 0, 1200, 1000}).height, 440);
}

TEST_F(Sheets, NothingBehindASheetCanBeClickedOrHovered) {
    App& a = unlocked();
    ASSERT_EQ(a.sheet, kSheetAccountForm);
    paint();
    // The frame behind is dimmed: the dark theme's stronger dimming over the sidebar colour.
    EXPECT_TRUE(test::sameColour(
        at(100, 700), test::rgbOf({3 / 255.0f, 6 / 255.0f, 12 / 255.0f, 0.66f}, a.theme()[Role::sidebar])));
    EXPECT_EQ(a.hotAt(100, 700), nullptr);
    EXPECT_EQ(a.hotAt(1100, 20), nullptr);
    for (const HotRect& h : a.hots) EXPECT_NE(h.kind, kHotSidebarSplitter);
    // A press beside the sheet changes nothing.
    HotRect beside;
    beside.rect = {60, 700, 10, 10};
    press(beside);
    EXPECT_EQ(a.sheet, kSheetAccountForm);

    // Lighter themes dim less.
    a.setTheme(3);
    paint();
    EXPECT_TRUE(test::sameColour(
        at(100, 700), test::rgbOf({3 / 255.0f, 6 / 255.0f, 12 / 255.0f, 0.4f}, a.theme()[Role::sidebar])));
}

TEST_F(Sheets, ClosingMovesTheGenerationOnAndKeysActOnlyOnTheSheet) {
    App& a = unlocked();
    ASSERT_EQ(a.sheet, kSheetAccountForm);
    a.formBusy = true;
    int generation = a.sheetGen;
    a.closeSheet();
    EXPECT_EQ(a.sheet, kSheetNone);
    EXPECT_FALSE(a.formBusy);
    EXPECT_EQ(a.sheetGen, generation + 1);
    EXPECT_EQ(a.focusedField, nullptr);
    a.closeSheet();  // safe with none open
    EXPECT_EQ(a.sheet, kSheetNone);

    // Esc closes any sheet; Enter and F1 close the shortcut sheet; other keys do nothing.
    a.sheet = kSheetSettings;
    key('L', true);
    key(kKeyEnter);
    EXPECT_EQ(a.sheet, kSheetSettings);
    EXPECT_FALSE(a.locked);
    key(kKeyEscape);
    EXPECT_EQ(a.sheet, kSheetNone);
    a.sheet = kSheetShortcuts;
    key(kKeyEnter);
    EXPECT_EQ(a.sheet, kSheetNone);
    a.sheet = kSheetShortcuts;
    key(kKeyF1);
    EXPECT_EQ(a.sheet, kSheetNone);

    // No context menu opens over a sheet.
    a.sheet = kSheetSettings;
    WindowMessage right;
    right.code = MsgCode::rightUp;
    right.x = right.y = 300;
    send(right);
    EXPECT_FALSE(a.menuOpen);
}

}  // namespace
}  // namespace kivo
