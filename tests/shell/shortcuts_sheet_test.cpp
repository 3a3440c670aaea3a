// The keyboard shortcuts card: every row drawn, at full size in a window with room for it, smaller and
// scrolled with the wheel in the smallest window, chips never wider than their share of the column, and
// the close button its only clickable part.

#include <set>

#include "platform/keys.h"
#include "tests/settings/settings_fixture.h"

namespace kivo {
namespace {

// Every row of the card: the keys in its chip and what they do.
const std::pair<const char16_t*, const char16_t*> kRows[] = {
    {u"J / K  \u2193 / \u2191", u"Next / previous message"},
    {u"Home End PgUp PgDn", u"First / last / page"},
    {u"Enter", u"Open in a window"},
    {u"Space / Shift+Space", u"Page through message"},
    {u"X", u"Tick the message"},
    {u"Ctrl+Shift+A", u"Tick every message"},
    {u"Esc", u"Back / clear / untick"},
    {u"P", u"Reading pane on / off"},
    {u"Alt+1 \u2026 9", u"Inbox of mailbox 1 \u2026 9"},
    {u"F5", u"Check for mail"},
    {u"/  or  Ctrl+F", u"Search this folder"},
    {u"Enter  or  Ctrl+Shift+F", u"Search on the server"},
    {u"M / W / D / A", u"Month / week / day / agenda"},
    {u"T   \u2190 / \u2192", u"Today / previous / next"},
    {u"C", u"New event"},
    {u"Esc", u"Back to mail"},
    {u"C  or  Ctrl+N", u"New message"},
    {u"R / Shift+R or A / F", u"Reply / reply all / forward"},
    {u"Ctrl+R / Ctrl+Shift+R", u"Reply / reply all"},
    {u"Del  or  #", u"Delete (Trash: permanently)"},
    {u"M", u"Move to\u2026"},
    {u"!", u"Spam / not spam"},
    {u"S", u"Flag / unflag"},
    {u"U / I", u"Toggle read / mark read"},
    {u"Ctrl+C / Ctrl+A", u"Copy / select text"},
    {u"Ctrl+Enter", u"Send"},
    {u"Ctrl+S", u"Save draft"},
    {u"Esc", u"Close (asks to save)"},
    {u"F1  or  ?", u"This list"},
    {u"Ctrl+B", u"Address book"},
    {u"Shift+N", u"Notes / back to mail"},
    {u"Shift+C", u"Calendar / back to mail"},
    {u"Shift+T", u"Tasks / back to mail"},
    {u"Ctrl+,", u"Settings"},
    {u"Ctrl+L", u"Lock"},
    {u"Ctrl+W  or  Esc", u"Close a window"},
};

class ShortcutsSheet : public test::SettingsTest {
protected:
    std::vector<DrawnMark> marks() {
        std::vector<DrawnMark> drawn;
        app->canvas.recordMarks(&drawn);
        app->paint();
        app->canvas.recordMarks(nullptr);
        return drawn;
    }
    void wheel(float delta) {
        const Rect c = app->clientRect();
        app->onWheel(c.width / 2, c.height / 2, delta);
    }
};

TEST_F(ShortcutsSheet, EveryRowIsOnTheCardAtFullSizeOrReachedByScrolling) {
    struct Case {
        int width, height;
        bool scrolls;
    };
    for (const Case c : {Case{1200, 1000, false}, Case{1200, 760, false}, Case{760, 480, true}}) {
        App& a = unlocked(c.width, c.height);
        a.showShortcuts();
        ASSERT_EQ(a.sheet, kSheetShortcuts);
        // What shows at the top, and at the end the wheel reaches and stops at.
        std::set<std::u16string> seen;
        for (const DrawnMark& m : marks()) seen.insert(m.text);
        EXPECT_EQ(a.shortcutsScrollMax > 0, c.scrolls) << c.height;
        ASSERT_EQ(a.hots.size(), 1u);
        EXPECT_EQ(a.hots[0].kind, kHotCloseSheet);
        for (int i = 0; i < 10; ++i) wheel(-120);
        for (const DrawnMark& m : marks()) seen.insert(m.text);
        EXPECT_FLOAT_EQ(a.shortcutsScroll, a.shortcutsScrollMax);
        for (const auto& [keys, action] : kRows) {
            EXPECT_TRUE(seen.count(keys)) << c.height;
            EXPECT_TRUE(seen.count(action)) << c.height;
        }
        for (const char16_t* title : {u"Keyboard shortcuts", u"Mail list", u"Search", u"Calendar",
                                      u"Messages", u"Writing", u"Anywhere"})
            EXPECT_TRUE(seen.count(title)) << c.height;
        wheel(1200);
        a.paint();
        EXPECT_EQ(a.shortcutsScroll, 0);
    }
}

TEST_F(ShortcutsSheet, ChipsKeepToTheirShareOfANarrowColumn) {
    App& a = unlocked(760, 480);
    a.showShortcuts();
    const Rect r = a.sheetRect(a.clientRect());
    const float column = ((r.width - 56) / 0.8f - 30) / 2;  // the smallest scale in the smallest window
    std::set<std::u16string> keys;
    for (const auto& row : kRows) keys.insert(row.first);
    int chips = 0;
    for (const DrawnMark& m : marks()) {
        if (!keys.count(m.text)) continue;
        ++chips;
        EXPECT_LE(m.box.width, 0.46f * column - 8 + 0.5f);
    }
    EXPECT_GT(chips, 20);
    // Enter closes it, as Esc and F1 do.
    test::sendKey(a.hwnd, kKeyEnter);
    EXPECT_EQ(a.sheet, kSheetNone);
}

}  // namespace
}  // namespace kivo
