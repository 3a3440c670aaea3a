// The calendar's drawing pieces and the views' column header on an image canvas: the sizes they draw, the
// regions they register and how far each moves its pen, then all of them side by side in the four themes on
// one sheet (kept in $KIVO_TEST_PICTURES as cal_pieces.png, to be looked at).

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/hot_kinds.h"
#include "app/theme_presets.h"
#include "tests/ui/test_owner.h"
#include "ui/wide_text.h"
#include "views/calendar/cal_pieces.h"
#include "views/view_header.h"

namespace kivo {
namespace {

// Draws the calendar's pieces straight onto an image canvas and checks them in two ways: by
// reading pixels back, and by comparing the regions they register in `hots` with text widths
// measured in the same font. This surface paints nothing itself, so what is on the canvas comes
// from the fixture and the test body. Most pieces take a Pen by reference and move it on, which is
// how consecutive calls line up and what many of the checks measure. The last test only lays the
// pieces out for viewing.
class PiecesSurface : public Surface {
public:
    using Surface::Surface;
    void paint() override {}
};

// GoogleTest builds a new fixture for each test, so the region counts below include only what that
// test has drawn.
class CalPieces : public ::testing::Test {
protected:
    // Fonts are loaded before any text is measured, and the theme is set before the clear that
    // uses its background colour. Drawing stays open for the whole test body and is closed in the
    // destructor.
    CalPieces() : s(owner) {
        Canvas::loadBuiltinFonts();
        owner.theme = themePresets()[0];
        s.canvas.useImage(kWidth, kHeight, 96);
        s.canvas.beginDraw();
        s.canvas.clear(owner.theme[Role::background]);
    }
    ~CalPieces() override { s.canvas.endDraw(); }

    // Returns copies in the order of registration, so a list taken earlier does not change when
    // more is drawn. Callers use at(0) where a missing region should fail the test instead of
    // reading past the end.
    std::vector<HotRect> hotsOf(int kind) const {
        std::vector<HotRect> out;
        for (const HotRect& h : s.hots)
            if (h.kind == kind) out.push_back(h);
        return out;
    }
    // Coordinates are cut down to whole pixels, and the top eight bits are masked off so that only
    // the colour is compared.
    unsigned pixel(float x, float y) const { return s.canvas.pixel(int(x), int(y)) & 0xffffff; }

    static constexpr int kWidth = 1400, kHeight = 900;
    // `owner` has to be declared before `s`: members are constructed in this order, and `s` is
    // constructed from it.
    TestOwner owner;
    PiecesSurface s;
};

TEST_F(CalPieces, ItemTitleIsStruckThroughUnderItsTextOnly) {
    const FontSpec font = s.bodyFont(14, 500);
    const Rect shortBox{20, 20, 300, 24}, longBox{20, 60, 120, 24};
    const std::u16string title = u"Water the plants";
    const std::u16string longTitle = u"Send the signed lease back to the landlord before Friday";
    drawItemTitle(s, title, shortBox, font, true);
    drawItemTitle(s, longTitle, longBox, font, true);
    drawItemTitle(s, title, {20, 100, 300, 24}, font, false);
    // (5, 5) lies outside all three boxes, so it gives the untouched background.
    const unsigned ground = pixel(5, 5);
    const float textEnd = 20 + s.canvas.measureText(title, font);
    // The row in the middle of the box: for shortBox 20 + 12 + 0.5 = 32.5, which pixel() reads as
    // row 32.
    auto strike = [](const Rect& r) { return r.y + r.height / 2 + 0.5f; };
    // Under the text the line runs; past the text's end, in the box, nothing is drawn.
    EXPECT_NE(pixel(textEnd - 2, strike(shortBox)), ground);
    EXPECT_EQ(pixel(textEnd + 4, strike(shortBox)), ground);
    EXPECT_EQ(pixel(shortBox.x + 250, strike(shortBox)), ground);
    // A title longer than its box: cut with an ellipsis and struck through to the box's end, not past it.
    EXPECT_NE(pixel(longBox.x + longBox.width - 1.5f, strike(longBox)), ground);
    EXPECT_EQ(pixel(longBox.x + longBox.width + 3, strike(longBox)), ground);
    // An open item is not struck through: the gap between two words stays clear at that height.
    const float firstWord = 20 + s.canvas.measureText(u"Water", font);
    EXPECT_EQ(pixel(firstWord + 2, 100 + 12.5f), ground);
    EXPECT_NE(pixel(firstWord + 2, strike(shortBox)), ground);
}

TEST_F(CalPieces, InviteButtonsRunRightAndAnIconAddsEighteen) {
    // All three buttons carry the same label, so the difference between 26 and 44 comes from the
    // icon alone.
    const float label = s.canvas.measureText(u"Maybe", answerButtonFont(s));
    Pen pen{40, 200, 600};
    inviteCardButton(s, pen, u"Maybe", "", 2, false, false, owner.theme[Role::accent]);
    inviteCardButton(s, pen, u"Maybe", "check", 1, true, false, owner.theme[Role::accent]);
    inviteCardButton(s, pen, u"Maybe", "plus", 0, false, true, owner.theme[Role::accent]);
    const std::vector<HotRect> buttons = hotsOf(kHotInviteAnswer);
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_FLOAT_EQ(buttons[0].rect.width, label + 26);
    EXPECT_FLOAT_EQ(buttons[1].rect.width, label + 44);
    // The index is the number passed in, not the button's position in the row.
    EXPECT_EQ(buttons[0].index, 2);
    EXPECT_EQ(buttons[1].index, 1);
    EXPECT_EQ(buttons[2].index, 0);
    for (const HotRect& b : buttons) {
        EXPECT_FLOAT_EQ(b.rect.height, 30);
        EXPECT_FLOAT_EQ(b.rect.y, 200);
    }
    EXPECT_FLOAT_EQ(buttons[1].rect.x, buttons[0].rect.x + buttons[0].rect.width + 8);
    // The pen stops one 8-pixel gap after the last button, ready for another, and stays on the
    // same row.
    EXPECT_FLOAT_EQ(pen.x, buttons[2].rect.x + buttons[2].rect.width + 8);
    EXPECT_FLOAT_EQ(pen.y, 200);
}

TEST_F(CalPieces, CardButtonsRunLeftAndTheEditButtonIsKept) {
    // Before any card has been drawn there is no Edit button.
    const Rect none = eventEditButtonRect();
    EXPECT_EQ(none.x, 0);
    EXPECT_EQ(none.y, 0);
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(none.height, 0);

    // Here pen.x is the right edge of the next button, not its left: Edit ends at 700, Delete ends
    // 8 before Edit begins, and the pen is left 8 before Delete.
    Pen pen{700, 300, 0};
    eventCardButton(s, pen, u"Edit", "edit", kHotEventEdit, true, owner.theme[Role::onAccent]);
    eventCardButton(s, pen, u"Delete", "trash", kHotEventDelete, false, owner.theme[Role::danger]);
    const HotRect edit = hotsOf(kHotEventEdit).at(0), del = hotsOf(kHotEventDelete).at(0);
    EXPECT_FLOAT_EQ(edit.rect.width, s.canvas.measureText(u"Edit", cardButtonFont(s)) + 48);
    EXPECT_FLOAT_EQ(edit.rect.x + edit.rect.width, 700);
    EXPECT_FLOAT_EQ(edit.rect.height, 36);
    EXPECT_FLOAT_EQ(del.rect.x + del.rect.width, edit.rect.x - 8);
    EXPECT_FLOAT_EQ(pen.x, del.rect.x - 8);
    // Read after Delete was drawn, the kept rectangle is still Edit's, so other card buttons must
    // not overwrite it.
    const Rect kept = eventEditButtonRect();
    EXPECT_FLOAT_EQ(kept.x, edit.rect.x);
    EXPECT_FLOAT_EQ(kept.width, edit.rect.width);
}

TEST_F(CalPieces, CardLinesMoveThePenByTheirHeight) {
    struct Case {
        std::u16string text;
        std::u16string second;
        float advance;
    };
    const std::u16string tall =
        u"Room 4.12, second floor of the east wing, past the library and the coffee machines; bring the "
        u"signed forms, the budget draft, the timeline for the spring release and a laptop with the demo, "
        u"and ask at the front desk for a visitor's badge if you come from another site";
    // A short line advances the pen by 34 and the tall text by 72; a second text below it adds 20
    // more.
    const Case cases[] = {
        {u"Tuesday, March 12", u"", 34},
        {tall, u"", 72},
        {tall, u"Every week on Tuesday", 92},
    };
    for (const Case& c : cases) {
        // Each case starts again at y = 400 and draws over the one before, which does no harm
        // because only the pen is checked.
        Pen pen{40, 400, 420};
        eventCardLine(s, pen, "clock", c.text, c.second, owner.theme[Role::text]);
        EXPECT_FLOAT_EQ(pen.y - 400, c.advance) << c.advance;
        EXPECT_FLOAT_EQ(pen.x, 40);
    }
}

TEST_F(CalPieces, TimeRowsKeepTheirSpacingWithoutTheTimeField) {
    EditField date, time;
    Pen pen{40, 500, 400};
    editorTimeRow(s, pen, u"Starts", date, time, false);
    // Both rows move the pen by 46, from 500 to 546 and then to 592, so leaving out the time field
    // does not shift what follows.
    EXPECT_FLOAT_EQ(pen.y, 546);
    const std::vector<HotRect> fields = hotsOf(kHotField);
    ASSERT_EQ(fields.size(), 2u);
    // The date field starts 72 after the pen's x and ends at 112 + 170 = 282; the time field
    // follows after a gap of 8.
    EXPECT_FLOAT_EQ(fields[0].rect.x, 112);
    EXPECT_FLOAT_EQ(fields[0].rect.width, 170);
    EXPECT_FLOAT_EQ(fields[1].rect.x, 290);
    EXPECT_FLOAT_EQ(fields[1].rect.width, 120);
    EXPECT_FLOAT_EQ(fields[1].rect.height, 38);
    editorTimeRow(s, pen, u"Ends", date, time, true);
    EXPECT_FLOAT_EQ(pen.y, 592);
    // Regions add up over both rows: two fields from the first and only the date from the second.
    EXPECT_EQ(hotsOf(kHotField).size(), 3u);
}

TEST_F(CalPieces, SettingsRowsEndInTheirValueButton) {
    Pen pen{40, 600, 560};
    settingsChoiceRow(s, pen, u"Weeks start on", u"Month and week views", u"Monday", 147);
    const HotRect value = hotsOf(147).at(0);
    EXPECT_FLOAT_EQ(value.rect.width, s.canvas.measureText(u"Monday", choiceValueFont(s)) + 40);
    // The button is aligned to the row's right edge, 40 + 560 = 600, so a longer value grows to
    // the left.
    EXPECT_FLOAT_EQ(value.rect.x + value.rect.width, 600);
    EXPECT_FLOAT_EQ(value.rect.y, 605);
    EXPECT_FLOAT_EQ(value.rect.height, 34);
    EXPECT_EQ(value.tooltip, u"Click to change");
    // A row is 54 high: the button sits 5 below its top and ends at 639, with 15 left beneath it.
    EXPECT_FLOAT_EQ(pen.y, 654);
}

TEST_F(CalPieces, AViewsHeaderHasSettingsAndTheWayBack) {
    // The back button begins 40 after the header's x, at 58, and is its "Mail" label plus 44 wide.
    // The header returns that button's right edge, so a caller can place its own controls after
    // it.
    const float end = 18 + 40 + 44 + s.canvas.measureText(u"Mail", s.bodyFont(13, 600));
    EXPECT_FLOAT_EQ(viewHeader(s, 18, 20, 106, u"Back to mail (Shift+N)"), end);
    const HotRect settings = hotsOf(kHotSettingsButton).at(0), back = hotsOf(106).at(0);
    EXPECT_EQ(settings.tooltip, u"Settings");
    EXPECT_EQ(back.tooltip, u"Back to mail (Shift+N)");
    EXPECT_FLOAT_EQ(settings.rect.width, 32);
    EXPECT_FLOAT_EQ(back.rect.x, 58);
    EXPECT_FLOAT_EQ(back.rect.x + back.rect.width, end);
}

TEST_F(CalPieces, OneSheetInEveryTheme) {
    const std::vector<Theme> themes = themePresets();
    // The columns are a quarter of the sheet each, 350 pixels, so a fifth theme would be drawn off
    // its edge.
    ASSERT_EQ(themes.size(), 4u);
    const float column = kWidth / 4.0f;
    for (size_t i = 0; i < themes.size(); ++i) {
        // The theme is changed on the owner because the pieces get only the surface and some of
        // the colours as arguments; `t` refers to the same object.
        owner.theme = themes[i];
        const Theme& t = owner.theme;
        const float x = column * i;
        // The fixture cleared the whole sheet in the first theme's background, so each column is
        // filled again in its own.
        s.canvas.fillRect({x, 0, column, kHeight}, t[Role::background]);
        s.canvas.drawText(toWide(t.id), {x + 16, 10, column - 32, 24}, s.headFont(12, 700, true),
                          t[Role::accent], kAlignLeft, true, false, false);
        drawItemTitle(s, u"Book the venue", {x + 16, 40, column - 32, 22}, s.bodyFont(14, 500), false);
        drawItemTitle(s, u"Water the plants", {x + 16, 64, column - 32, 22}, s.bodyFont(14, 500), true);
        // The box is only 150 wide, to show a struck title that is cut short next to two that fit.
        drawItemTitle(s, u"Send the signed lease back to the landlord", {x + 16, 88, 150, 22},
                      s.bodyFont(14, 500), true);
        Pen answers{x + 16, 124, column - 32};
        inviteCardButton(s, answers, u"Yes", "check", 1, true, false, t[Role::accent]);
        inviteCardButton(s, answers, u"Maybe", "", 2, false, false, t[Role::accent]);
        inviteCardButton(s, answers, u"No", "x", 3, false, false, t[Role::accent]);
        Pen add{x + 16, 164, column - 32};
        inviteCardButton(s, add, u"Add to calendar", "plus", 0, false, true, t[Role::accent]);
        // The panel is filled first so that the card's lines and buttons lie on top of it. It
        // reaches from 206 to 536, and the buttons end at 480 + 36 = 516.
        s.canvas.fillRound({x + 12, 206, column - 24, 330}, t.radius, t[Role::panel]);
        Pen lines{x + 28, 222, column - 56};
        eventCardLine(s, lines, "clock", u"Tuesday, March 12 \u00b7 9:30 AM \u2013 10:00 AM",
                      u"Every week on Tuesday", t[Role::text]);
        eventCardLine(s, lines, "pin", u"Room 4.12, second floor of the east wing, past the library", u"",
                      t[Role::text]);
        eventCardLine(s, lines, "users", u"Ann Lee, Bo Chen, Dana Ortiz", u"3 going", t[Role::text]);
        Pen buttons{x + column - 40, 480, 0};
        eventCardButton(s, buttons, u"Edit", "edit", kHotEventEdit, true, t[Role::onAccent]);
        eventCardButton(s, buttons, u"Delete", "trash", kHotEventDelete, false, t[Role::danger]);
        EditField date, time;
        date.text = u"3/12/2024";
        time.text = u"9:30 AM";
        Pen rows{x + 16, 560, column - 32};
        editorTimeRow(s, rows, u"Starts", date, time, false);
        editorTimeRow(s, rows, u"Ends", date, time, true);
        // The two time rows end at 560 + 2 * 46 = 652, which leaves 18 before the settings rows.
        Pen choice{x + 16, 670, column - 32};
        settingsChoiceRow(s, choice, u"Default reminder",
                          u"Added to new events and to invitations you accept", u"15 minutes before", 146);
        settingsChoiceRow(s, choice, u"Weeks start on", u"Month and week views", u"Monday", 147);
    }
    // The sheet is written only when the variable is set; then a failed save fails the test.
    // Nothing here compares pixels.
    if (const char* dir = std::getenv("KIVO_TEST_PICTURES")) {
        EXPECT_TRUE(s.canvas.savePng(std::string(dir) + "/cal_pieces.png"));
    }
}

}  // namespace
}  // namespace kivo
