// The sidebar of the mail view: the settings and theme buttons, Compose, one block per mailbox (its
// header with colour, name, address and push status, then its folders with unread counts) and the footer
// with the view rail and the version.

#include <algorithm>

#include "app/app.h"
#include "app/mail_view/mail_view_texts.h"
#include "app/mailbox_colors.h"
#include "app/sidebar_folders.h"
#include "core/version.h"
#include "ui/color_blend.h"
#include "ui/wide_text.h"

namespace kivo {

namespace {

Color midpoint(Color a, Color b) {
    return {(a.r - b.r) * 0.5f + b.r, (a.g - b.g) * 0.5f + b.g, (a.b - b.b) * 0.5f + b.b,
            (a.a - b.a) * 0.5f + b.a};
}

}  // namespace

// Draws the sidebar and registers its clickable rects in the same pass, so each target comes from
// the numbers its drawing used. Vertical positions count from 0 and not from `r.y`, so `r` has to
// start at the top of the window. Below Compose a running `cursor` places everything, and each
// block must advance it by its own height.
void App::drawSidebar(Rect r) {
    const Theme& t = theme();
    const bool grey = t.id == "grey";
    const float x = r.x, w = r.width, h = r.height;
    const float left = x + 18, innerW = w - 36;
    auto pointerIn = [this](Rect b) { return b.contains(mouseX, mouseY); };

    canvas.fillRect(r, t[Role::sidebar]);
    // Half a pixel inside the right edge, so that a line one wide fills the last column instead of
    // straddling the border.
    if (!grey) canvas.line(x + w - 0.5f, 0, x + w - 0.5f, h, t[Role::sidebarLine], 1);

    // Settings and theme buttons: the sidebar's colour lifted a little (lowered in the light theme).
    auto buttonFill = [&](Rect b) {
        if (pointerIn(b)) return t[Role::sidebarHover];
        Color c = t[Role::sidebar];
        // Each colour channel goes 2.5% of the way to black or white: 0.9 becomes 0.8775 in the
        // light theme, 0.2 becomes 0.22 in the others. Alpha moves towards 1 in both cases.
        const float towards = t.id == "light" ? 0.0f : 1.0f;
        c.r += (towards - c.r) * 0.025f;
        c.g += (towards - c.g) * 0.025f;
        c.b += (towards - c.b) * 0.025f;
        c.a += (1 - c.a) * 0.025f;
        return c;
    };
    const Rect settings{left, 20, 40, 40};
    canvas.fillRound(settings, t.smallRadius + 2, buttonFill(settings));
    canvas.strokeRound(settings, t.smallRadius + 2, t[Role::sidebarLine], 1);
    canvas.drawIcon("settings", left + 11, 31, 18, t[Role::sidebarText], 2, false);
    addHot(settings, kHotSettingsButton).tooltip = u"Settings";

    // Takes the rest of the row: 48 is the settings button's 40 plus a gap of 8.
    const Rect themeButton{left + 48, 20, innerW - 48, 40};
    canvas.fillRound(themeButton, t.smallRadius + 2, buttonFill(themeButton));
    canvas.strokeRound(themeButton, t.smallRadius + 2, t[Role::sidebarLine], 1);
    canvas.drawIcon(t.icon, themeButton.x + 12, 31, 18, t[Role::sidebarText], 2, false);
    const int n = static_cast<int>(themes.size());
    const std::u16string themeLabel = toWide(t.label);
    // The label gets what the icon (38) and the row of dots (11 per step plus 24) leave over. With
    // four themes the dots take 57. A narrow sidebar could make the rest negative, hence the floor
    // of 0.
    canvas.drawText(
        themeLabel,
        {themeButton.x + 38, 20, std::max(0.0f, themeButton.width - 38 - (11.0f * (n - 1) + 24)), 40},
        headFont(11.5f, 700, true), t[Role::sidebarText], kAlignLeft, true, true, false);
    for (int i = 0; i < n; ++i) {
        // One dot per theme, laid out so that the last one's centre is 16 from the button's right
        // edge. With four themes the centres lie 49, 38, 27 and 16 from it.
        const float dx = themeButton.x + themeButton.width - 16 - 11.0f * (n - 1) + 11.0f * i;
        canvas.fillCircle(dx, 40, 3,
                          i == themeIndex ? t[Role::accent] : withOpacity(t[Role::sidebarMuted], 0.45f));
    }
    addHot(themeButton, kHotThemeButton).tooltip = u"Theme: " + themeLabel + u" (click to change)";

    // Compose.
    const float c = grey ? 44 : 38;
    const Rect compose{left, 76, innerW, c};
    canvas.fillRound(compose, grey ? 16 : t.smallRadius,
                     pointerIn(compose) ? midpoint(t[Role::accent], t[Role::accentDark]) : t[Role::accent]);
    const FontSpec composeFont = t.capsButtons ? headFont(12.5f, 600, true) : bodyFont(14.5f, 600);
    const std::u16string composeLabel = t.capsButtons ? u"COMPOSE" : u"Compose";
    const float tw = canvas.measureText(composeLabel, composeFont);
    // Icon and label are centred as one group: 26 is the icon's 16 plus a gap of 10. With `innerW`
    // 244 and a label 60 wide the icon starts 79 into the button.
    const float iconX = compose.x + (innerW - tw - 26) / 2;
    canvas.drawIcon("pen", iconX, compose.y + (c - 16) / 2, 16, t[Role::onAccent], 2, false);
    canvas.drawText(composeLabel, {iconX + 26, compose.y, tw + 4, c}, composeFont, t[Role::onAccent],
                    kAlignLeft, true, true, false);
    addHot(compose, kHotNewMessage).tooltip = u"New message (C)";

    // The mailbox list starts 26 below Compose: at 140, or at 146 in the grey theme with its
    // taller button.
    float cursor = 76 + c + 26;
    // The clip's bottom works out as (cursor - 6) + (h - cursor - 50) = h - 56, the same value as
    // `clipBottom`. Change one and the other must follow, or rows will be clickable where they are
    // not visible.
    canvas.pushClip({x, cursor - 6, w, h - cursor - 50});
    // What lies below the clip is neither drawn nor clickable: the footer's rail stays the only target there.
    const float clipBottom = h - 56;
    // Shortens the rect passed in, besides reporting whether anything of it is left. A row of 34
    // that starts 10 above the clip's bottom comes back 10 high; one that starts on it gives
    // false.
    auto shown = [clipBottom](Rect& b) {
        b.height = std::min(b.height, clipBottom - b.y);
        return b.height > 0;
    };

    const FontSpec rowFont = bodyFont(14.5f, 400), rowBold = bodyFont(14.5f, 600);
    const FontSpec pillFont = headFont(11, 700, false);
    // Draws one folder at `cursor` and registers it. Both ways out advance `cursor` by 34, so a
    // row that is out of sight still takes its place in the layout.
    auto folderRow = [&](const AccountEntry& e, const std::string& folder, const char* icon,
                         std::u16string_view label, float indent, bool boldWhenUnread) {
        Rect row{left + 4 + indent, cursor, innerW - 4 - indent, 34};
        if (!shown(row)) {
            cursor += 34;
            return;
        }
        // The test above may have shortened the row. It is drawn at full height and cut by the
        // clip, as a shortened shape would show rounded corners at the cut; it is shortened again
        // before it becomes a target.
        row.height = 34;
        // The folder name alone is not enough, since several mailboxes can have a folder of the
        // same name.
        const bool selected = e.account.id == curAccount && folder == curFolder;
        if (selected) {
            canvas.fillRound(row, grey ? 17 : t.smallRadius, t[Role::sidebarSelected]);
            if (!grey) canvas.strokeRound(row, t.smallRadius, withOpacity(t[Role::accent], 0.35f), 1);
        } else if (pointerIn(row)) {
            canvas.fillRound(row, grey ? 17 : t.smallRadius, t[Role::sidebarHover]);
        }
        // A folder without an entry in the counts is treated as having no unread mail and gets no
        // pill.
        auto count = e.counts.find(folder);
        const int64_t unread = count == e.counts.end() ? 0 : count->second.unseen;
        canvas.drawIcon(icon, row.x + 12, cursor + 8, 18,
                        selected ? (grey ? t[Role::sidebarText] : t[Role::accent]) : t[Role::sidebarMuted], 2,
                        false);
        // The selected row is bold whatever its count; another row needs unread mail and
        // `boldWhenUnread`. The 90 kept free is 40 for the icon on the left and 50 for the pill on
        // the right.
        canvas.drawText(label, {row.x + 40, cursor, row.width - 90, 34},
                        selected || (boldWhenUnread && unread > 0) ? rowBold : rowFont,
                        selected ? t[Role::sidebarText] : t[Role::sidebarDim], kAlignLeft, true, true, false);
        if (unread > 0) {
            const std::u16string text = unreadText(unread);
            // At least 22 wide, so that a single digit still sits in a pill; a text 30 wide gives
            // 42. The pill grows to the left, its right edge staying 8 from the row's end.
            const float p = std::max(22.0f, canvas.measureText(text, pillFont) + 12);
            const Rect pill{row.x + row.width - p - 8, cursor + 8, p, 18};
            canvas.fillRound(pill, 9, t[Role::badge]);
            canvas.drawText(text, pill, pillFont, t[Role::badgeText], kAlignCentre, true, false, false);
        }
        shown(row);
        HotRect& hot = addHot(row, kHotFolderRow);
        hot.id = e.account.id;
        hot.key = folder;
        cursor += 34;
    };

    const FontSpec nameFont = headFont(11, 700, true), addressFont = bodyFont(12.5f, 400);
    for (const AccountEntry& e : accounts) {
        // Later mailboxes would lie lower still, so the loop can end here. It also means that a
        // header drawn below has at least some height above the clip's bottom.
        if (cursor >= clipBottom) break;
        const Color colour = mailboxColor(e.account.color, t);
        Rect header{left - 4, cursor, innerW + 8, 42};
        canvas.fillRect({left, cursor + 4, 3, 34}, colour);
        // A mailbox without a label shows its address on both lines.
        const std::string& name = e.account.label.empty() ? e.account.email : e.account.label;
        canvas.drawText(shownPart(toWide(name)), {left + 13, cursor + 3, innerW - 50, 18}, nameFont,
                        mailboxNameColor(colour, t), kAlignLeft, true, true, false);
        canvas.drawText(shownPart(toWide(e.account.email)), {left + 13, cursor + 21, innerW - 40, 18},
                        addressFont, t[Role::sidebarMuted], kAlignLeft, true, true, false);

        const bool server = e.account.kind == "server";
        // A status other than these three, "down" included, falls through to the danger colour.
        Color status = e.status == "idle"         ? t[Role::success]
                       : e.status == "poll"       ? t[Role::warning]
                       : e.status == "connecting" ? t[Role::sidebarMuted]
                                                  : t[Role::danger];
        // A server mailbox that is down shows as a warning as long as this PC is still linked to
        // the server; once unlinked it keeps the danger colour.
        if (server && e.status == "down" && !serverUnlinked) status = t[Role::warning];
        if (server)
            canvas.drawIcon("cloud", left + innerW - 38, cursor + 13, 16, status, 2, false);
        else
            canvas.fillCircle(left + innerW - 30, cursor + 21, 3.5f, status);
        canvas.drawIcon(e.collapsed ? "right" : "chevron", left + innerW - 16, cursor + 13, 16,
                        t[Role::sidebarMuted], 2, false);
        // The result needs no check: the loop's first test left the header some height. Only the
        // target and the hover test use the shortened rect, as the drawing is done.
        shown(header);
        HotRect& mailbox = addHot(header, kHotMailboxRow);
        mailbox.id = e.account.id;
        mailbox.tooltip = statusTooltip(e);
        // The plus button exists only while the pointer is over the header. Its target overlaps
        // the header's and is registered after it.
        if (pointerIn(header)) {
            const Rect plus{left + innerW - 64, cursor + 8, 26, 26};
            if (pointerIn(plus)) canvas.fillRound(plus, t.smallRadius, t[Role::sidebarHover]);
            canvas.drawIcon("plus", plus.x + 5, plus.y + 5, 16, t[Role::sidebarMuted], 2, false);
            HotRect& add = addHot(plus, kHotNewFolder);
            add.id = e.account.id;
            add.tooltip = u"New folder (right-click for more)";
        }
        // The header's 42 and a gap of 8. With the steps further down, a collapsed mailbox takes
        // 50 + 10 + 18 = 78, and one with three folder rows and nothing more takes 50 + 102 + 18 =
        // 170.
        cursor += 50;
        if (e.collapsed) {
            cursor += 10;
        } else {
            const SidebarFolders& folders = e.sidebar;
            // The order of `kSidebarRoles` decides the order of the rows, not the order of the
            // mailbox's folders. Roles the mailbox has no folder for are passed over without
            // leaving a gap.
            for (const SidebarRole& role : kSidebarRoles) {
                auto folder = e.roles.find(role.role);
                if (folder == e.roles.end()) continue;
                folderRow(e, folder->second, role.icon, role.label, 0, role.boldWhenUnread);
                if (std::string_view(role.role) != "inbox") continue;
                // `inboxChildren` and `more` hold indexes into `e.folders`, so they have to be
                // rebuilt whenever that list changes. The children come directly under the inbox,
                // before the next role.
                for (size_t i : folders.inboxChildren)
                    folderRow(e, e.folders[i].name, "folder", shownPart(toWide(folderLeaf(e.folders[i]))), 20,
                              true);
            }
            if (!folders.more.empty()) {
                Rect more{left + 4, cursor, innerW - 4, 30};
                if (pointerIn(more)) canvas.fillRound(more, t.smallRadius, t[Role::sidebarHover]);
                canvas.drawIcon(e.moreFolders ? "chevron" : "right", more.x + 12, more.y + 8, 14,
                                t[Role::sidebarMuted], 2, false);
                canvas.drawText(u"More folders (" + toWide(std::to_string(folders.more.size())) + u")",
                                {more.x + 34, more.y, more.width - 40, 30}, headFont(10.5f, 700, true),
                                t[Role::sidebarMuted], kAlignLeft, true, true, false);
                // Tested after the drawing because `shown` shortens the rect, which also gives the
                // icon and the label their places. The clip hides what is drawn too low.
                if (shown(more)) addHot(more, kHotMoreFolders).id = e.account.id;
                cursor += 30;
                // Each level of depth indents by 16 on top of 12, up to four levels: depth 2 gives
                // 44, depth 4 and deeper 76, which leaves room for the name.
                if (e.moreFolders)
                    for (size_t i : folders.more)
                        folderRow(e, e.folders[i].name, "folder", shownPart(toWide(folderLeaf(e.folders[i]))),
                                  12 + 16.0f * std::min(folderDepth(e.folders[i]), 4), false);
            }
        }
        cursor += 18;
    }

    if (accounts.empty()) {
        // Mailboxes stored but switched off (as unlinking from the server leaves this PC's own copies) are
        // not gone: each can be switched on from here, as from Settings.
        const size_t off = switchedOff.size();
        canvas.drawText(off == 0   ? u"No mailboxes yet."
                        : off == 1 ? u"Your mailbox is switched off."
                                   : u"Your mailboxes are switched off.",
                        {left, cursor, innerW, 20}, bodyFont(13.5f, 400), t[Role::sidebarMuted], kAlignLeft,
                        true, true, false);
        // `cursor` moves before each button, so the first lies 28 below the top of the sentence
        // and each further one 42 lower: 34 of button and 8 of gap.
        for (const auto& [id, name] : switchedOff) {
            cursor += 42;
            const Rect on{left, cursor - 14, innerW, 34};
            if (pointerIn(on)) canvas.fillRound(on, t.smallRadius, t[Role::sidebarHover]);
            canvas.strokeRound(on, t.smallRadius, t[Role::sidebarLine], 1);
            canvas.drawText(u"Switch on " + toWide(name), {on.x + 10, on.y, on.width - 20, on.height},
                            bodyFont(13.5f, 600), t[Role::sidebarText], kAlignCentre, true, true, false);
            HotRect& hot = addHot(on, kHotLocalCopySwitch);
            hot.id = id;
            hot.tooltip = u"Show it here and fetch its mail again";
        }
        // Continues the same spacing: 28 below the sentence's top when nothing is switched off,
        // 112 below it after two buttons.
        const Rect add{left, cursor + 28, innerW, 34};
        canvas.strokeRound(add, t.smallRadius, t[Role::sidebarLine], 1);
        canvas.drawText(u"+  Add a mailbox", add, bodyFont(13.5f, 600), t[Role::sidebarText], kAlignCentre,
                        true, false, false);
        addHot(add, kHotAddMailbox);
    }
    // Has to come before the footer, which lies wholly below the clip's bottom and would otherwise
    // not appear.
    canvas.popClip();

    // Footer: the view rail, and the version where there is room beside it.
    canvas.line(x, h - 55.5f, x + w, h - 55.5f, t[Role::sidebarLine], 1);
    const std::u16string version = u"v" + toWide(kVersion);
    const FontSpec versionFont = headFont(11, 400, false);
    const float v = canvas.measureText(version, versionFont) + 4;
    // The rail needs 192 to share the line with the version. With `innerW` 244, a version of 40
    // leaves 196 and both are drawn; one of 50 leaves 186, so the version is dropped and the rail
    // gets the full 244.
    const float room = innerW - v - 8;
    drawRail(left, h - 56, room >= 192 ? room : innerW, 0);
    if (room >= 192)
        canvas.drawText(version, {left + innerW - v, h - 56, v, 56}, versionFont, t[Role::sidebarMuted],
                        kAlignRight, true, false, false);
}

}  // namespace kivo
