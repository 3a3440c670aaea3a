/*
 * Draws the building blocks of a settings page straight onto the surface's canvas, in the colours
 * of its current theme. Pieces that take y by reference are stacked by calling them in page order,
 * since each leaves y where the next one starts. Buttons also register a clickable region under
 * the caller's kind and return it, while option rows are only painted.
 */
#include "ui/settings_rows.h"

#include "ui/color_blend.h"

namespace kivo {

void drawSectionHeading(Surface& s, float x, float& y, float w, std::u16string_view text) {
    const Theme& t = s.theme();
    s.canvas.drawText(text, {x, y, w, 18}, s.headFont(10.5f, 700, true), t[Role::accent], kAlignLeft, true,
                      true, false);
    // The 18 px line plus a gap of 8.
    y += 26;
}

void drawParagraph(Surface& s, float x, float& y, float w, std::u16string_view text, Color color) {
    const FontSpec font = s.bodyFont(13.5f, 400);
    // Measured with the same font and width as the drawing, so y moves by the height the text
    // really wraps to: 40 px of text moves it by 54.
    const float h = s.canvas.measureWrapped(text, font, w);
    s.canvas.drawText(text, {x, y, w, h + 4}, font, color, kAlignLeft, false, false, true);
    y += h + 14;
}

void drawOptionRow(Surface& s, Rect row, std::u16string_view title, std::u16string_view description, bool on,
                   const FontSpec& titleFont, const FontSpec& descriptionFont) {
    const Theme& t = s.theme();
    s.canvas.drawText(title, {row.x, row.y, row.width - 70, 22}, titleFont, t[Role::text], kAlignLeft, true,
                      true, false);
    s.canvas.drawText(description, {row.x, row.y + 22, row.width - 70, 20}, descriptionFont, t[Role::muted],
                      kAlignLeft, true, true, false);
    // In a row 400 wide the text ends at 330 and the track runs from 356 to 396. The knob's centre
    // is then at 385 when on and 367 when off, 11 px from the track's end either way, which leaves
    // a 3 px rim around its radius of 8.
    const Rect track{row.x + row.width - 44, row.y + 8, 40, 22};
    s.canvas.fillRound(track, 11, on ? t[Role::accent] : t[Role::line]);
    const float knobX = on ? track.x + track.width - 11 : track.x + 11;
    s.canvas.fillCircle(knobX, track.y + 11, 8, {1, 1, 1, 1});
}

HotRect& drawCardButton(Surface& s, Rect box, std::u16string_view label, std::string_view icon, int kind,
                        bool primary) {
    const Theme& t = s.theme();
    const bool hover = s.isHot(box);
    Color iconColor, labelColor;
    if (primary) {
        s.canvas.fillRound(box, t.smallRadius,
                           hover ? mix(t[Role::accent], t[Role::accentDark]) : t[Role::accent]);
        iconColor = labelColor = t[Role::onAccent];
    } else {
        if (hover) s.canvas.fillRound(box, t.smallRadius, t[Role::hover]);
        s.canvas.strokeRound(box, t.smallRadius, t[Role::panelBorder], 1);
        iconColor = t[Role::dim];
        labelColor = t[Role::text];
    }
    // The offsets centre the 18 px icon in a box 36 px high (9 + 18 + 9); a box of another height
    // needs a new y offset.
    s.canvas.drawIcon(icon, box.x + 12, box.y + 9, 18, iconColor, 2, false);
    s.canvas.drawText(label, {box.x + 38, box.y, box.width - 44, box.height}, s.bodyFont(14, 600), labelColor,
                      kAlignLeft, true, true, false);
    return s.addHot(box, kind);
}

HotRect& drawNeedsServer(Surface& s, float x, float& y, float w, std::u16string_view what, int kind) {
    std::u16string text(what);
    // `what` opens the sentence, so it should be a singular subject with a capital letter.
    text += u" lives on a Kivo server. Link this PC to one first.";
    drawParagraph(s, x, y, w, text, s.theme()[Role::dim]);
    HotRect& button = drawCardButton(s, {x, y, 200, 36}, u"Kivo server", "cloud", kind, true);
    // The 36 px button plus the same gap of 14 that a paragraph leaves.
    y += 50;
    return button;
}

std::u16string countedNoun(int64_t n, const char16_t* one, const char16_t* many) {
    const std::string digits = std::to_string(n);
    // Digits and a minus sign are ASCII, so widening each char is enough. No space is added, so
    // the nouns must bring their own: u" mailbox" gives "1 mailbox". Zero takes `many`.
    return std::u16string(digits.begin(), digits.end()) + (n == 1 ? one : many);
}

Color settingsCardColor(const Theme& t) {
    const Color card = mix(t[Role::background], t[Role::panel]);
    return t.id == "grey" ? withAlpha(card, 0.5f) : card;
}

}  // namespace kivo
