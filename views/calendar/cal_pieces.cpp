// The calendar's drawing pieces: each draws at its caller's pen and moves it by its own rule.

#include "views/calendar/cal_pieces.h"

#include <algorithm>

#include "app/hot_kinds.h"
#include "ui/color_blend.h"

namespace kivo {

namespace {

// The Edit button of the event card as last drawn: the E and Enter keys press it there.
Rect lastEditButton;

}  // namespace

FontSpec answerButtonFont(const Surface& s) {
    return s.bodyFont(13, 600);
}

FontSpec cardButtonFont(const Surface& s) {
    return s.bodyFont(14, 600);
}

FontSpec choiceValueFont(const Surface& s) {
    return s.bodyFont(13.5f, 600);
}

bool underPointer(const Surface& s, Rect r) {
    return r.contains(s.mouseX, s.mouseY);
}

// The strike is as long as the shorter of the measured title and the box: a 300 wide title in a
// 200 wide box gets a 200 wide line, so it ends with the cut text. It takes the same ink as the
// title and sits half a unit below the box's middle.
void drawItemTitle(Surface& s, std::u16string_view title, Rect r, const FontSpec& font, bool done) {
    const Theme& t = s.theme();
    const Color ink = done ? t[Role::muted] : t[Role::text];
    s.canvas.drawText(title, r, font, ink, kAlignLeft, true, true, false);
    if (!done) return;
    const float end = std::min(s.canvas.measureText(title, font), r.width);
    const float y = r.y + r.height / 2 + 0.5f;
    s.canvas.line(r.x, y, r.x + end, y, ink, 1.2f);
}

// Must agree with the offsets in inviteCardButton. A 60 wide label gives 86, with 13 free on both
// sides; with an icon it gives 104, the label running from 33 to 93.
float inviteCardButtonWidth(Surface& s, std::u16string_view label, bool withIcon) {
    return s.canvas.measureText(label, answerButtonFont(s)) + 26 + (withIcon ? 18 : 0);
}

void inviteCardButton(Surface& s, Pen& pen, std::u16string_view label, std::string_view icon, int answer,
                      bool selected, bool primary, Color highlight, float maxWidth) {
    const Theme& t = s.theme();
    const FontSpec font = answerButtonFont(s);
    const bool withIcon = !icon.empty();
    // Only the box is capped by maxWidth. The label's rectangle is taken from what is left of the
    // box, so a narrower box shortens the label and leaves the icon in place.
    const Rect box{pen.x, pen.y, std::min(inviteCardButtonWidth(s, label, withIcon), maxWidth), 30};
    Color ink;
    // Primary is tested before selected, so an answer that is both is drawn as primary. Hover
    // changes only the plain look.
    if (primary) {
        s.canvas.fillRound(box, t.smallRadius, t[Role::accent]);
        s.canvas.strokeRound(box, t.smallRadius, t[Role::accent], 1);
        ink = t[Role::onAccent];
    } else if (selected) {
        s.canvas.fillRound(box, t.smallRadius, withAlpha(highlight, 0.18f));
        s.canvas.strokeRound(box, t.smallRadius, highlight, 1);
        ink = t[Role::text];
    } else {
        if (s.isHot(box)) s.canvas.fillRound(box, t.smallRadius, t[Role::hover]);
        s.canvas.strokeRound(box, t.smallRadius, t[Role::panelBorder], 1);
        ink = t[Role::dim];
    }
    if (withIcon) s.canvas.drawIcon(icon, box.x + 11, box.y + 7, 16, ink, 2, false);
    const float textX = box.x + (withIcon ? 33 : 13);
    s.canvas.drawText(label, {textX, box.y, box.x + box.width - textX, box.height}, font, ink, kAlignLeft,
                      true, true, false);
    // The answers share one kind, so the index is what tells a click on one from a click on
    // another.
    s.addHot(box, kHotInviteAnswer).index = answer;
    pen.x += box.width + 8;
}

void eventCardButton(Surface& s, Pen& pen, std::u16string_view label, std::string_view icon, int kind,
                     bool primary, Color iconColor) {
    const Theme& t = s.theme();
    const FontSpec font = cardButtonFont(s);
    // The 48 is 36 before the label, for the icon and its margins, and 12 after it. The label's
    // rectangle is width - 40, which is 8 more than the measured text, so rounding does not cut
    // it.
    const float width = s.canvas.measureText(label, font) + 48;
    // The pen holds the right edge here, so the box is set back by its own width. The caller draws
    // the rightmost button first, and the final step leaves a gap of 8 for the next.
    const Rect box{pen.x - width, pen.y, width, 36};
    const bool hover = s.isHot(box);
    Color iconInk = iconColor, labelInk = t[Role::text];
    if (primary) {
        s.canvas.fillRound(box, t.smallRadius,
                           hover ? mix(t[Role::accent], t[Role::accentDark]) : t[Role::accent]);
        // A primary button overrides iconColor, since both inks have to show against the accent
        // fill.
        iconInk = labelInk = t[Role::onAccent];
    } else {
        if (hover) s.canvas.fillRound(box, t.smallRadius, t[Role::hover]);
        s.canvas.strokeRound(box, t.smallRadius, t[Role::panelBorder], 1);
    }
    s.canvas.drawIcon(icon, box.x + 13, box.y + 10, 16, iconInk, 2, false);
    s.canvas.drawText(label, {box.x + 36, box.y, width - 40, box.height}, font, labelInk, kAlignLeft, true,
                      false, false);
    s.addHot(box, kind);
    // Kept at file level, so it outlives the paint and is shared by every surface that draws this
    // button. Nothing here empties it when a card closes: a caller of eventEditButtonRect has to
    // know by itself that a card is open.
    if (kind == kHotEventEdit) lastEditButton = box;
    pen.x -= width + 8;
}

Rect eventEditButtonRect() {
    return lastEditButton;
}

void eventCardLine(Surface& s, Pen& pen, std::string_view icon, std::u16string_view text,
                   std::u16string_view second, Color color) {
    const Theme& t = s.theme();
    s.canvas.drawIcon(icon, pen.x, pen.y + 2, 18, t[Role::muted], 2, false);
    const FontSpec font = s.bodyFont(14.5f, 400);
    const float textWidth = pen.width - 34;
    // Long text is capped at 60, and the same capped height places the second line and moves the
    // pen, so what follows does not depend on how much text was cut.
    const float textHeight = std::min(s.canvas.measureWrapped(text, font, textWidth), 60.0f);
    s.canvas.drawText(text, {pen.x + 32, pen.y, textWidth, textHeight + 2}, font, color, kAlignLeft, false,
                      false, true);
    float height = textHeight + 4;
    if (!second.empty()) {
        s.canvas.drawText(second, {pen.x + 32, pen.y + textHeight + 4, textWidth, 18}, s.bodyFont(12.5f, 400),
                          t[Role::muted], kAlignLeft, true, true, false);
        height += 20;
    }
    pen.y += height > 26 ? height + 8 : 34;
}

void editorTimeRow(Surface& s, Pen& pen, std::u16string_view label, EditField& date, EditField& time,
                   bool allDay) {
    const Theme& t = s.theme();
    s.canvas.drawText(label, {pen.x, pen.y, 70, 38}, s.bodyFont(13.5f, 500), t[Role::dim], kAlignLeft, true,
                      true, false);
    // The look of every field of the event editor.
    auto field = [&](EditField& f, Rect box) {
        s.editField(f, box, t.smallRadius, mix(t[Role::background], t[Role::panel]), t[Role::panelBorder],
                    t[Role::accent], t[Role::text], withAlpha(t[Role::muted], 0.8f), s.bodyFont(14, 400), 12,
                    12);
    };
    // The date ends at 72 + 170 = 242, which leaves 8 before the time field at 250. An all-day row
    // leaves the time's place empty and still moves the pen by 46, so the rows below stay put when
    // all day is toggled.
    field(date, {pen.x + 72, pen.y, 170, 38});
    if (!allDay) field(time, {pen.x + 250, pen.y, 120, 38});
    pen.y += 46;
}

void settingsChoiceRow(Surface& s, Pen& pen, std::u16string_view title, std::u16string_view description,
                       std::u16string_view value, int kind) {
    const Theme& t = s.theme();
    // Both texts stop 200 short of the right end to leave room for the value button, whose own
    // width follows its label and is not capped.
    s.canvas.drawText(title, {pen.x, pen.y, pen.width - 200, 22}, s.bodyFont(14.5f, 600), t[Role::text],
                      kAlignLeft, true, true, false);
    s.canvas.drawText(description, {pen.x, pen.y + 22, pen.width - 200, 20}, s.bodyFont(12.5f, 400),
                      t[Role::muted], kAlignLeft, true, true, false);
    const FontSpec font = choiceValueFont(s);
    // The 40 covers 12 before the value and the chevron after it. A 60 wide value gives a 100 wide
    // button with the chevron from 78 to 92.
    const float width = s.canvas.measureText(value, font) + 40;
    const Rect box{pen.x + pen.width - width, pen.y + 5, width, 34};
    if (s.isHot(box)) s.canvas.fillRound(box, t.smallRadius, t[Role::hover]);
    s.canvas.strokeRound(box, t.smallRadius, t[Role::line], 1);
    s.canvas.drawText(value, {box.x + 12, box.y, width - 30, box.height}, font, t[Role::text], kAlignLeft,
                      true, true, false);
    s.canvas.drawIcon("chevron", box.x + width - 22, box.y + 10, 14, t[Role::muted], 2, false);
    s.addHot(box, kind).tooltip = u"Click to change";
    pen.y += 54;
}

void editorFooterButtons(Surface& s, Rect save, Rect cancel, int saveKind, int cancelKind,
                         const std::u16string& saveTip) {
    const Theme& t = s.theme();
    const FontSpec font = t.capsButtons ? s.headFont(12.5f, 600, true) : s.bodyFont(14.5f, 600);
    s.canvas.fillRound(save, t.smallRadius,
                       s.isHot(save) ? mix(t[Role::accent], t[Role::accentDark]) : t[Role::accent]);
    // The check moves right by a fifth of the width beyond 110, so icon and label look roughly
    // centred in a wide button: 20 in from the left at 110 wide, 30 at 160. The label's rectangle
    // ends 6 before the right edge at every width.
    const float icon = save.x + 20 + (save.width - 110) / 5;
    s.canvas.drawIcon("check", icon, save.y + 12, 16, t[Role::onAccent], 2.4f, false);
    s.canvas.drawText(u"Save", {icon + 22, save.y, save.x + save.width - icon - 28, save.height}, font,
                      t[Role::onAccent], kAlignLeft, true, false, false);
    s.addHot(save, saveKind).tooltip = saveTip;
    if (s.isHot(cancel)) s.canvas.fillRound(cancel, t.smallRadius, t[Role::hover]);
    s.canvas.strokeRound(cancel, t.smallRadius, t[Role::panelBorder], 1);
    s.canvas.drawText(u"Cancel", cancel, font, t[Role::dim], kAlignCentre, true, true, false);
    s.addHot(cancel, cancelKind);
}

void editorNotesBox(Surface& s, Rect box, TextArea& area, Color fill) {
    const Theme& t = s.theme();
    // Focus is matched by address, so the caller must pass the very TextArea the surface focuses
    // and not a copy.
    const bool focused = s.focusedArea == &area;
    s.canvas.fillRound(box, t.smallRadius, fill);
    s.canvas.strokeRound(box, t.smallRadius, focused ? t[Role::accent] : t[Role::panelBorder],
                         focused ? 1.5f : 1);
    s.textArea(area, {box.x + 12, box.y + 8, box.width - 24, box.height - 16}, t[Role::text],
               withAlpha(t[Role::muted], 0.8f), t[Role::accent], s.bodyFont(14, 400));
}

float outlinedButtonWidth(Surface& s, std::u16string_view label, const FontSpec& font) {
    // Pairs with outlinedButton, where the label starts at 18 plus the icon's size and its
    // rectangle is 22 plus that size narrower than the box. The label fits whole while the icon is
    // at most 22, which means a box up to 48 high; a taller one needs more width.
    return s.canvas.measureText(label, font) + 44;
}

void outlinedButton(Surface& s, Rect box, std::u16string_view label, std::string_view icon, Color iconColor,
                    Color textColor, const FontSpec& font, int kind, float iconStroke) {
    const Theme& t = s.theme();
    // The icon follows the box's height: 36 gives 16, set 10 below the top.
    const float size = box.height / 2 - 2;
    if (s.isHot(box)) s.canvas.fillRound(box, t.smallRadius, t[Role::hover]);
    s.canvas.strokeRound(box, t.smallRadius, t[Role::panelBorder], 1);
    s.canvas.drawIcon(icon, box.x + 12, box.y + (box.height - size) / 2, size, iconColor, iconStroke, false);
    s.canvas.drawText(label, {box.x + 18 + size, box.y, box.width - 22 - size, box.height}, font, textColor,
                      kAlignLeft, true, true, false);
    s.addHot(box, kind);
}

// firstHot has to be the length of s.hots before the body was drawn; regions before it are kept,
// and the rest keep their order. With a band from 100 to 300, a region ending at 101 or starting
// at 299 goes. One that is partly inside stays with its full rectangle, so it still reaches past
// the band.
void dropHotsOutside(Surface& s, size_t firstHot, Rect band) {
    s.hots.erase(std::remove_if(s.hots.begin() + long(firstHot), s.hots.end(),
                                [&](const HotRect& h) {
                                    return h.rect.y + h.rect.height < band.y + 2 ||
                                           h.rect.y > band.y + band.height - 2;
                                }),
                 s.hots.end());
}

void bandThumb(Surface& s, Rect band, float x, float content, float scroll) {
    // This also keeps the division below away from zero, since content is more than one unit
    // taller than the band from here on.
    if (content <= band.height + 1) return;
    const float thumb = std::max(30.0f, band.height * band.height / content);
    // The thumb travels the band's height less its own. A band of 300 over content of 900 gives a
    // thumb of 100, and a scroll of 300 out of 600 puts it 100 down. The scroll is not clamped
    // here, so the caller must keep it in range.
    const float at = band.y + (band.height - thumb) * (scroll / (content - band.height));
    s.canvas.fillRound({x, at, 4, thumb}, 2, withAlpha(s.theme()[Role::muted], 0.5f));
}

}  // namespace kivo
