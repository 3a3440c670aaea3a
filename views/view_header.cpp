// The head of a view's left column.

#include "views/view_header.h"

#include "app/hot_kinds.h"
#include "ui/color_blend.h"
#include "views/calendar/cal_pieces.h"

namespace kivo {

// Both buttons take their colours from the sidebar roles and register their click areas here. From
// x = 18, Settings covers 18 to 50 and "Mail" starts at 58; with a 40 px label the result is 142.
float viewHeader(Surface& s, float x, float y, int backKind, const std::u16string& backTooltip) {
    const Theme& t = s.theme();
    const Color ink = t[Role::sidebarText];
    // The hover fill comes before the outline so that the outline stays visible on top of it.
    auto frame = [&](Rect r) {
        if (underPointer(s, r)) s.canvas.fillRound(r, t.smallRadius, t[Role::sidebarHover]);
        s.canvas.strokeRound(r, t.smallRadius, t[Role::sidebarLine], 1);
    };
    const Rect settings{x, y, 32, 32};
    frame(settings);
    s.canvas.drawIcon("settings", x + 8, y + 8, 16, ink, 2, false);
    s.addHot(settings, kHotSettingsButton).tooltip = u"Settings";

    const FontSpec font = s.bodyFont(13, 600);
    // The 44 px beside the label are 10 before the icon, 16 for it, 6 between and 12 after the
    // text.
    const Rect back{x + 40, y, 44 + s.canvas.measureText(u"Mail", font), 32};
    frame(back);
    s.canvas.drawIcon("back", back.x + 10, y + 8, 16, ink, 2, false);
    s.canvas.drawText(u"Mail", {back.x + 32, y, back.width - 34, 32}, font, ink, kAlignLeft, true, true,
                      false);
    s.addHot(back, backKind).tooltip = backTooltip;
    return back.x + back.width;
}

void newItemButton(Surface& s, Rect r, std::u16string_view label, int kind, const std::u16string& tooltip) {
    const Theme& t = s.theme();
    const bool grey = t.id == "grey";
    s.canvas.fillRound(r, grey ? 16 : t.smallRadius,
                       underPointer(s, r) ? mix(t[Role::accent], t[Role::accentDark]) : t[Role::accent]);
    const FontSpec font = t.capsButtons ? s.headFont(12.5f, 600, true) : s.bodyFont(14.5f, 600);
    const float labelWidth = s.canvas.measureText(label, font);
    // Icon (16), gap (10) and label are centred as one group. In a 224 px button a 70 px label
    // puts the icon 64 px in and ends 64 px before the right edge.
    const float iconX = r.x + (r.width - labelWidth - 26) / 2;
    s.canvas.drawIcon("plus", iconX, r.y + (r.height - 16) / 2, 16, t[Role::onAccent], 2, false);
    s.canvas.drawText(label, {iconX + 26, r.y, labelWidth + 4, r.height}, font, t[Role::onAccent], kAlignLeft,
                      true, false, false);
    s.addHot(r, kind).tooltip = tooltip;
}

}  // namespace kivo
