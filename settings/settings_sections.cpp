// The General and About sections of the Settings page.

#include "app/app.h"
#include "core/version.h"
#include "ui/settings_rows.h"
#include "ui/wide_text.h"

namespace kivo {

// Each row and chip registers its click region with the same rectangle it is drawn in, so the two
// can't drift apart. y comes in as the running position and must leave below the last item:
// drawSettings works out the scroll height from it.
void App::drawGeneralSettings(float x, float& y, float w) {
    const Theme& t = theme();
    const FontSpec titleFont = bodyFont(14.5f, 500), descriptionFont = bodyFont(12.5f, 400);
    drawSectionHeading(*this, x, y, w, u"This PC");
    struct Option {
        const char16_t* title;
        const char16_t* description;
        bool on;
        int kind;
        // Distance from this row's top to the next item's: 54 leaves 10 px under a 44 px row, and
        // the last row's 58 leaves 14 px before the next heading.
        float after;
    };
    // The first three states are the App's own members, which toggleOption flips; autostart is a
    // reading, current because click() reads the settings again after each click.
    const Option options[] = {
        {u"Keep running in the tray", u"Closing the window keeps push mail and notifications going", optTray,
         kHotOptionTray, 54},
        {u"Load remote images",
         u"Pictures in emails load automatically (no scripts ever run). Off: click to load per message",
         optRemote, kHotOptionRemote, 54},
        {u"New-mail notifications", u"A Linux notification when mail arrives and the window isn't in front",
         optNotify, kHotOptionNotify, 54},
        {u"Start with Linux", u"Starts in the tray when you sign in", settingsReadings.autostart,
         kHotStartWithSession, 58},
    };
    for (const Option& o : options) {
        const Rect row{x, y, w, 44};
        drawOptionRow(*this, row, o.title, o.description, o.on, titleFont, descriptionFont);
        addHot(row, o.kind);
        y += o.after;
    }

    drawSectionHeading(*this, x, y, w, u"Look");
    canvas.drawText(u"Theme", {x, y + 8, 100, 20}, titleFont, t[Role::text], kAlignLeft, true, true, false);
    const float n = static_cast<float>(themes.size());
    const FontSpec chipFont = bodyFont(13.5f, 600);
    for (size_t i = 0; i < themes.size(); ++i) {
        // The chips are set from the right, 92 px apart: 86 wide and a 6 px gap. With three themes
        // and w = 704 they start at x + 428, x + 520 and x + 612, and the last ends 6 px short of
        // the edge.
        const Rect chip{x + w - 92 * n + 92 * static_cast<float>(i), y, 86, 34};
        const bool current = static_cast<int>(i) == themeIndex;
        if (current) {
            canvas.fillRound(chip, t.smallRadius, t[Role::accent]);
            canvas.strokeRound(chip, t.smallRadius, t[Role::accent], 1);
        } else {
            canvas.strokeRound(chip, t.smallRadius, t[Role::line], 1);
        }
        canvas.drawText(toWide(themes[i].label), chip, chipFont, current ? t[Role::onAccent] : t[Role::dim],
                        kAlignCentre, true, true, false);
        // The index is the theme's place in themes; click() passes it to setTheme unchanged.
        addHot(chip, kHotThemeChoice).index = static_cast<int>(i);
    }
    y += 50;
}

void App::drawAboutSettings(float x, float& y, float w) {
    const Theme& t = theme();
    drawSectionHeading(*this, x, y, w, u"About");
    canvas.drawText(u"kivo.", {x, y, w, 40}, t.capsTitles ? headFont(30, 700, false) : bodyFont(30, 800),
                    t[Role::text], kAlignLeft, true, true, false);
    y += 46;
    canvas.drawText(u"Kivo for Linux v" + toWide(kVersion), {x, y, w, 22}, bodyFont(14.5f, 600),
                    t[Role::text], kAlignLeft, true, true, false);
    y += 26;
    drawParagraph(
        *this, x, y, w,
        u"A fast mail client: push mail, calendar, tasks, notes and an address book. Your PIN and "
        u"mailbox passwords stay on this PC (or on your own Kivo server); nothing goes anywhere else.",
        t[Role::dim]);
    drawCardButton(*this, {x + 180, y, 210, 36}, u"Keyboard shortcuts", "menu", kHotShortcutsRow, false)
        .tooltip = u"F1 or ? anywhere";
    y += 56;
    // Without a link this line is left out and y stays put, so the section is 26 px shorter.
    if (linked()) {
        canvas.drawText(u"Linked to " + settingsReadings.linkAddress, {x, y, w, 20}, bodyFont(13, 400),
                        t[Role::muted], kAlignLeft, true, true, false);
        y += 26;
    }
}

}  // namespace kivo
