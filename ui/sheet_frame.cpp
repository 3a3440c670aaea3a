/*
 * Paints the parts shared by sheets: the panel with its optional coloured band, the title with a
 * close button, and the pair of buttons at the foot. The panel is filled, so it has to come before
 * anything that lies on it; drawSheetFrame keeps that order for panel and head. Nothing is kept
 * between calls, so the caller passes the busy state and the region kinds each time.
 */
#include "ui/sheet_frame.h"

#include <algorithm>

#include "ui/color_blend.h"

namespace kivo {

void drawSheetPanel(Surface& s, Rect r, Color band) {
    const Theme& t = s.theme();
    s.canvas.fillRound(r, t.radius + 4, t[Role::panel]);
    if (band.a > 0) {
        // The whole panel shape is filled again but clipped to its top 5 px, so the band follows
        // the rounded corners. The border is stroked afterwards and stays visible over it.
        s.canvas.pushClip({r.x, r.y, r.width, 5});
        s.canvas.fillRound(r, t.radius + 4, band);
        s.canvas.popClip();
    }
    s.canvas.strokeRound(r, t.radius + 4, t[Role::panelBorder], 1);
}

void drawSheetHead(Surface& s, Rect r, const SheetHead& head) {
    const Theme& t = s.theme();
    if (!head.title.empty()) {
        const float size = head.page ? 20.0f : 18.0f;
        const FontSpec font = t.capsTitles ? s.headFont(size, 700, head.page) : s.bodyFont(size, 700);
        // For a sheet 480 wide the title runs from 28 to 412 and the close button starts at 428,
        // so the default width keeps them 16 px apart.
        const float width = head.titleWidth > 0 ? head.titleWidth : r.width - 96;
        s.canvas.drawText(head.title,
                          {r.x + 28, r.y + (head.page ? 22.0f : 24.0f), width, head.page ? 30.0f : 28.0f},
                          font, t[Role::text], kAlignLeft, true, true, false);
    }
    s.iconButton("x", {r.x + r.width - 52, r.y + (head.page ? 19.0f : 20.0f), 36, 36}, head.closeKind,
                 t[Role::muted], head.closeTip, false, {});
}

void drawSheetFrame(Surface& s, Rect r, const SheetHead& head) {
    drawSheetPanel(s, r, head.band);
    drawSheetHead(s, r, head);
}

void drawSheetButtons(Surface& s, float right, float top, float minWidth, const std::u16string& label,
                      const std::u16string& busyLabel, bool busy, int actionKind, int cancelKind) {
    const Theme& t = s.theme();
    const FontSpec font = t.capsButtons ? s.headFont(12.5f, 600, true) : s.bodyFont(14.5f, 600);
    // Measured from `label` even while busy, so the button keeps its size when the text changes.
    // With a minimum of 150, a label of 130 gives 170; if `right` is 600, the action spans 430 to
    // 600 and Cancel 320 to 420.
    const float width = std::max(minWidth, s.canvas.measureText(label, font) + 40);
    const Rect action{right - width, top, width, 40};
    s.canvas.fillRound(action, t.smallRadius, busy ? withAlpha(t[Role::accent], 0.5f) : t[Role::accent]);
    s.canvas.drawText(busy ? busyLabel : label, action, font, t[Role::onAccent], kAlignCentre, true, true,
                      false);
    // While busy the action has no region, so a second click cannot start it again; Cancel stays
    // clickable.
    if (!busy) s.addHot(action, actionKind);
    const Rect cancel{action.x - 110, action.y, 100, 40};
    s.canvas.strokeRound(cancel, t.smallRadius, t[Role::panelBorder], 1);
    s.canvas.drawText(u"Cancel", cancel, font, t[Role::dim], kAlignCentre, true, true, false);
    s.addHot(cancel, cancelKind);
}

}  // namespace kivo
