// The popup menu of the Surface base: one per window, drawn over everything by the window's paint.

#include <algorithm>

#include "ui/initials.h"
#include "ui/surface.h"
#include "ui/wide_text.h"

namespace kivo {

namespace {

// Row heights in DIPs. layoutMenu adds them up and drawMenu steps down by them, so both must
// choose the same height for an item or the rows leave the panel.
constexpr float kHeaderRow = 70;
constexpr float kSectionRow = 28;
constexpr float kPlainRow = 34;

}  // namespace

// Until layoutMenu runs, menuRect holds only the wanted corner. A running menu action may call
// this although it replaces menuItems, because pressAt copies the action out first.
void Surface::openMenu(float x, float y, std::vector<MenuItem> items) {
    menuItems = std::move(items);
    menuRect = {x, y, 0, 0};
    menuOpen = true;
    invalidate();
}

void Surface::layoutMenu() {
    // The 12 is 6 above and 6 below the rows: one section and two plain rows give 12 + 28 + 34 +
    // 34 = 108. The width stays between 220 and 460.
    float width = 220, height = 12;
    for (const MenuItem& item : menuItems) {
        if (item.header) {
            width = std::max(width, canvas.measureText(item.label, bodyFont(15.5f, 700)) + 90);
            width = std::max(
                width, std::min(420.0f, canvas.measureText(item.detail, headFont(11.5f, 400, false)) + 90));
            height += kHeaderRow;
        } else {
            width = std::max(width, canvas.measureText(item.label, bodyFont(14, 400)) + 60);
            height += item.section ? kSectionRow : kPlainRow;
        }
    }
    width = std::min(width, 460.0f);
    // In an 800 wide client a 220 wide menu asked for at x 700 moves to 572. The outer max wins
    // when the client is too small, so the menu then starts at 4 and runs over the far edge.
    Rect client = clientRect();
    // Kept 8 DIPs inside the right and bottom edges and 4 inside the left and top.
    float x = std::max(4.0f, std::min(menuRect.x, client.width - width - 8));
    float y = std::max(4.0f, std::min(menuRect.y, client.height - height - 8));
    menuRect = {x, y, width, height};
}

// Only ordinary rows register a region, so a press on a header or section just closes the menu.
// This has to be drawn after the window's content, since hotAt prefers later regions.
void Surface::drawMenu() {
    layoutMenu();
    const Theme& t = theme();
    const Rect& m = menuRect;
    // The shadow is drawn first, and the panel then covers all but its lower and right edges.
    canvas.fillRound({m.x + 2, m.y + 6, m.width, m.height}, t.radius, {0, 0, 0, 0.25f});
    canvas.fillRound(m, t.radius, t[Role::panel]);
    canvas.strokeRound(m, t.radius, t[Role::panelBorder], 1);
    float top = m.y + 6;
    for (size_t i = 0; i < menuItems.size(); ++i) {
        const MenuItem& item = menuItems[i];
        if (item.header) {
            Color badgeFill = t[Role::accent], badgeLine = t[Role::accent];
            badgeFill.a = 0.12f;
            badgeLine.a = 0.45f;
            Rect badge{m.x + 14, top + 12, 44, 44};
            canvas.fillRound(badge, t.smallRadius + 2, badgeFill);
            canvas.strokeRound(badge, t.smallRadius + 2, badgeLine, 1);
            std::string name = toUtf8(item.label);
            canvas.drawText(initials({name, name}), badge, headFont(15, 700, false), t[Role::accent],
                            kAlignCentre, true, false, false);
            canvas.drawText(item.label, {m.x + 70, top + 12, m.width - 84, 24}, bodyFont(15.5f, 700),
                            t[Role::text], kAlignLeft, true, true, false);
            canvas.drawText(item.detail, {m.x + 70, top + 36, m.width - 84, 20}, headFont(11.5f, 400, false),
                            t[Role::muted], kAlignLeft, true, true, false);
            canvas.line(m.x + 10, top + 65.5f, m.x + m.width - 10, top + 65.5f, t[Role::line], 1);
            top += kHeaderRow;
        } else if (item.section) {
            canvas.drawText(item.label, {m.x + 14, top, m.width - 20, kSectionRow},
                            headFont(10.5f, 700, true), t[Role::muted], kAlignLeft, true, true, false);
            top += kSectionRow;
        } else {
            Rect row{m.x + 6, top, m.width - 12, kPlainRow};
            // Hover comes from the mouse position and not from isHot, which is why trackMouse
            // repaints on every move while the menu is open.
            if (row.contains(mouseX, mouseY)) canvas.fillRound(row, t.smallRadius, t[Role::hover]);
            if (!item.icon.empty())
                canvas.drawIcon(item.icon, row.x + 10, top + 9, 16, t[Role::dim], 2, false);
            // The label starts at 36 with or without an icon, so labels line up.
            canvas.drawText(item.label, {row.x + 36, top, row.width - 40, kPlainRow}, bodyFont(14, 400),
                            t[Role::text], kAlignLeft, true, true, false);
            // The index counts headers and sections too, as pressAt looks up menuItems with it:
            // below a header, the first row has index 1.
            addHot(row, kHotMenuRow).index = static_cast<int>(i);
            top += kPlainRow;
        }
    }
}

}  // namespace kivo
