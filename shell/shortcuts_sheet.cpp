// The keyboard shortcuts card (F1, "?"): every key of the main window and of the compose window, in two
// columns of titled sections, each key in a chip beside what it does. It only shows text; the keys are
// handled by the windows themselves. In a window too small for the card at full size its columns are drawn
// smaller, down to four fifths, and below that they scroll with the wheel, so every row stays readable.

#include <algorithm>
#include <vector>

#include "app/app.h"
#include "ui/color_blend.h"
#include "ui/settings_rows.h"
#include "ui/sheet_frame.h"

namespace kivo {

namespace {

struct ShortcutRow {
    const char16_t* keys;
    const char16_t* action;
};

struct ShortcutSection {
    const char16_t* title;
    std::vector<ShortcutRow> rows;
};

const std::vector<ShortcutSection>& leftColumn() {
    static const std::vector<ShortcutSection> sections = {
        {u"Mail list",
         {{u"J / K  \u2193 / \u2191", u"Next / previous message"},
          {u"Home End PgUp PgDn", u"First / last / page"},
          {u"Enter", u"Open in a window"},
          {u"Space / Shift+Space", u"Page through message"},
          {u"X", u"Tick the message"},
          {u"Ctrl+Shift+A", u"Tick every message"},
          {u"Esc", u"Back / clear / untick"},
          {u"P", u"Reading pane on / off"},
          {u"Alt+1 \u2026 9", u"Inbox of mailbox 1 \u2026 9"},
          {u"F5", u"Check for mail"}}},
        {u"Search",
         {{u"/  or  Ctrl+F", u"Search this folder"}, {u"Enter  or  Ctrl+Shift+F", u"Search on the server"}}},
        {u"Calendar",
         {{u"M / W / D / A", u"Month / week / day / agenda"},
          {u"T   \u2190 / \u2192", u"Today / previous / next"},
          {u"C", u"New event"},
          {u"Esc", u"Back to mail"}}},
    };
    return sections;
}

const std::vector<ShortcutSection>& rightColumn() {
    static const std::vector<ShortcutSection> sections = {
        {u"Messages",
         {{u"C  or  Ctrl+N", u"New message"},
          {u"R / Shift+R or A / F", u"Reply / reply all / forward"},
          {u"Ctrl+R / Ctrl+Shift+R", u"Reply / reply all"},
          {u"Del  or  #", u"Delete (Trash: permanently)"},
          {u"M", u"Move to\u2026"},
          {u"!", u"Spam / not spam"},
          {u"S", u"Flag / unflag"},
          {u"U / I", u"Toggle read / mark read"},
          {u"Ctrl+C / Ctrl+A", u"Copy / select text"}}},
        {u"Writing",
         {{u"Ctrl+Enter", u"Send"}, {u"Ctrl+S", u"Save draft"}, {u"Esc", u"Close (asks to save)"}}},
        {u"Anywhere",
         {{u"F1  or  ?", u"This list"},
          {u"Ctrl+B", u"Address book"},
          {u"Shift+N", u"Notes / back to mail"},
          {u"Shift+C", u"Calendar / back to mail"},
          {u"Shift+T", u"Tasks / back to mail"},
          {u"Ctrl+,", u"Settings"},
          {u"Ctrl+L", u"Lock"},
          {u"Ctrl+W  or  Esc", u"Close a window"}}},
    };
    return sections;
}

constexpr float kTitleStep = 24, kRowStep = 28, kSectionGap = 12, kColumnGap = 30;
// Below this the card's text would be too small to read: the columns scroll instead.
constexpr float kSmallestScale = 0.8f;

// The height a column's rows take, from its top to the bottom of its last row.
float columnHeight(const std::vector<ShortcutSection>& sections) {
    float h = 0;
    for (const ShortcutSection& s : sections)
        h += kTitleStep + kRowStep * static_cast<float>(s.rows.size()) + kSectionGap;
    return h - kSectionGap;
}

// One column at (x, top) of width c, in the card's own units.
void drawShortcutColumn(Surface& window, const std::vector<ShortcutSection>& sections, float x, float top,
                        float c) {
    const Theme& t = window.theme();
    Canvas& canvas = window.canvas;
    const FontSpec titleFont = window.headFont(10.5f, 700, true),
                   keysFont = window.headFont(11.5f, 700, false), actionFont = window.bodyFont(13.5f, 400);
    const Color chip = mix(settingsCardColor(t), t[Role::panel], 0.3f);
    float y = top;
    for (const ShortcutSection& section : sections) {
        canvas.drawText(section.title, {x, y, c, 18}, titleFont, t[Role::accent], kAlignLeft, true, true,
                        false);
        y += kTitleStep;
        for (const ShortcutRow& row : section.rows) {
            const float k = std::min(canvas.measureText(row.keys, keysFont) + 16, 0.46f * c);
            const Rect box{x, y + 2, k, 22};
            canvas.fillRound(box, 5, chip);
            canvas.strokeRound(box, 5, t[Role::panelBorder], 1);
            canvas.drawText(row.keys, {box.x + 4, box.y, box.width - 8, box.height}, keysFont, t[Role::text],
                            kAlignCentre, true, true, false);
            canvas.drawText(row.action, {x + 0.48f * c, y, 0.52f * c, 26}, actionFont, t[Role::dim],
                            kAlignLeft, true, true, false);
            y += kRowStep;
        }
        y += kSectionGap;
    }
}

}  // namespace

void App::drawShortcuts(Rect r) {
    const Theme& t = theme();
    drawSheetFrame(*this, r,
                   {.title = u"Keyboard shortcuts",
                    .titleWidth = r.width - 100,
                    .page = true,
                    .closeKind = kHotCloseSheet,
                    .closeTip = u"Close (Esc)"});

    // The columns at full size when they fit; else smaller, down to the smallest readable size; else that
    // size, scrolled.
    const float top = r.y + 68, room = std::max(0.0f, r.height - 68 - 16);
    const float natural = std::max(columnHeight(leftColumn()), columnHeight(rightColumn()));
    const float scale = std::clamp(room / natural, kSmallestScale, 1.0f);
    shortcutsScrollMax = std::max(0.0f, natural * scale - room);
    shortcutsScroll = std::clamp(shortcutsScroll, 0.0f, shortcutsScrollMax);
    const float c = ((r.width - 56) / scale - kColumnGap) / 2;
    canvas.pushClip({r.x + 1, top - 4, r.width - 2, room + 8});
    canvas.pushTransform(r.x + 28, top - shortcutsScroll, scale);
    drawShortcutColumn(*this, leftColumn(), 0, 0, c);
    drawShortcutColumn(*this, rightColumn(), c + kColumnGap, 0, c);
    canvas.popTransform();
    canvas.popClip();
    if (shortcutsScrollMax > 0) {
        const float h = std::max(30.0f, room * room / (natural * scale));
        const float thumbTop = top + shortcutsScroll / shortcutsScrollMax * (room - h);
        canvas.fillRound({r.x + r.width - 9, thumbTop, 4, h}, 2, withAlpha(t[Role::muted], 0.5f));
    }
}

}  // namespace kivo
