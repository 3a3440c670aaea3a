// The message list's upper part: the folder title, the reading-pane toggle, the count, the mailbox line,
// the search box and the toolbar with the actions on ticked messages. The rows follow in
// app_rows_paint.cpp.

#include <algorithm>

#include "app/app.h"
#include "app/mail_view/mail_view_texts.h"
#include "app/mailbox_colors.h"
#include "core/unicode_case.h"
#include "ui/wide_text.h"

namespace kivo {

namespace {

Color scaledAlpha(Color c, float alpha) {
    c.a *= alpha;
    return c;
}

// The mailbox line's colour in the grey theme, whatever the mailbox's own.
constexpr Color kGreyMailboxLine{0.5412f, 0.7059f, 0.9725f, 1};

}  // namespace

// drawMailList paints no ground of its own under the upper part in the grey theme, so the title
// and the muted text take the sidebar's colours there.
ListColours App::listColours() const {
    const Theme& t = theme();
    const bool grey = t.id == "grey";
    return {grey ? t[Role::sidebarText] : t[Role::text], grey ? t[Role::sidebarMuted] : t[Role::muted]};
}

// The y values of the upper part are absolute and drawListRows takes its height as r.height less
// the header's y, so r is expected to begin at y 0. Only x and the width follow r.
void App::drawMailList(Rect r) {
    const Theme& t = theme();
    const bool grey = t.id == "grey";
    const ListColours colours = listColours();
    const float left = r.x + 16, innerW = r.width - 32;
    const bool pane = paneOn();
    const AccountEntry* entry = curAccount != 0 ? findAccount(curAccount) : nullptr;

    if (!grey) canvas.fillRect(r, t[Role::listBackground]);

    // Title.
    const std::u16string title = entry ? shownPart(folderLabel(curAccount, curFolder)) : u"No mailbox";
    FontSpec titleFont = t.id == "light" ? headFont(21, 700, t.capsTitles)
                         : grey          ? bodyFont(22, 600)
                                         : headFont(20, 700, t.capsTitles);
    // Capitals and their spacing are set on the finished font here, since the grey theme's title
    // uses bodyFont, which is not given t.capsTitles as headFont is.
    if (grey && t.capsTitles) {
        titleFont.caps = true;
        titleFont.letterSpacing = t.capsSpacing;
    }
    // The 160 held back leave room for the pane switch and the count on the same line: a list 400
    // wide has innerW 368, so its title gets 208 at most.
    const float titleW = std::min(innerW - 160, canvas.measureText(title, titleFont) + 4);
    canvas.drawText(title, {left, 18, titleW, 30}, titleFont, colours.title, kAlignLeft, true, true, false);

    if (entry) {
        // The reading pane's switch for this folder.
        const std::u16string label = pane ? u"Pane" : u"No pane";
        const FontSpec labelFont = headFont(10.5f, 700, true);
        // The 40 beyond the label hold the icon, from 9 to 25, and the gap up to the text at 30.
        const Rect p{left + titleW + 12, 20, canvas.measureText(label, labelFont) + 40, 26};
        if (p.contains(mouseX, mouseY))
            canvas.fillRound(p, 13, grey ? t[Role::sidebarHover] : t[Role::hover]);
        canvas.strokeRound(p, 13,
                           grey   ? t[Role::sidebarLine]
                           : pane ? scaledAlpha(t[Role::accent], 0.6f)
                                  : t[Role::line],
                           1);
        const Color ink = pane && !grey ? t[Role::accent] : colours.title;
        canvas.drawIcon(pane ? "paneOn" : "paneOff", p.x + 9, p.y + 5, 16, ink, 2, false);
        canvas.drawText(label, {p.x + 30, 20, p.width - 32, 26}, labelFont, ink, kAlignLeft, true, true,
                        false);
        addHot(p, kHotPaneToggle).tooltip =
            pane ? u"Reading pane is on for this folder" : u"Reading pane is off for this folder";
    }

    // The count: the folder's total, or what the filter found.
    const std::u16string count =
        listFilter.empty() ? groupedCount(folderTotal) : toWide(std::to_string(rows.size())) + u" found";
    canvas.drawText(count, {left + innerW - 120, 18, 120, 30}, headFont(12, 400, false), colours.muted,
                    kAlignRight, true, false, false);

    if (entry) {
        // The grey theme passes one fixed colour, so there the mailboxes cannot be told apart by
        // this line.
        const Color line =
            mailboxNameColor(grey ? kGreyMailboxLine : mailboxColor(entry->account.color, t), t);
        // At y 68.5 a stroke 1 thick covers exactly 68 to 69; on a whole number it would straddle
        // two pixel rows and blur at normal scale.
        canvas.line(left, 68.5f, left + 28, 68.5f, line, 1);
        const std::string& name = entry->account.label.empty() ? entry->account.email : entry->account.label;
        canvas.drawText(shownPart(toWide(name)), {left + 38, 60, innerW - 40, 17}, headFont(10.5f, 700, true),
                        line, kAlignLeft, true, true, false);
    }

    // The search box has a row of its own without the pane, else it shares the toolbar's.
    const std::u16string hint = u"Search " + toWide(unicodeLower(toUtf8(title))) + u"\u2026";
    // The title is lower-cased in the hint, so "Inbox" gives "Search inbox…". With the pane on,
    // the box is drawn further down, and only while nothing is ticked.
    if (!pane) drawSearchBox({left, 86, innerW, 40}, hint);
    // Top of the toolbar: without the pane it is the search box's 86 + 40 and a gap of 12, which
    // makes 138.
    const float T = pane ? 86 : 138;

    const Color tick = grey ? t[Role::sidebarText] : t[Role::accent];
    // Only the counts are compared, so this relies on tickedUids holding no message that is absent
    // from rows. Without the check for an empty list, 0 == 0 would show the box ticked.
    const bool allTicked = !rows.empty() && tickedUids.size() == rows.size();
    checkBox({left + 9, T + 11, 16, 16}, allTicked, !allTicked && !tickedUids.empty(), colours.muted, tick);
    addHot({left, T, 34, 38}, kHotTickAll).tooltip = u"Select all";
    iconButton("refresh", {left + 38, T + 1, 36, 36}, kHotRefresh, colours.title, u"Check for mail (F5)",
               false, colours.title);
    if (!tickedUids.empty()) {
        canvas.line(left + 82, T + 10, left + 82, T + 28, grey ? t[Role::sidebarLine] : t[Role::line], 1);
        // The button has the same kind in both folders and only its icon and tooltip change, so
        // the kind alone does not tell a click's direction.
        const bool spamFolder = folderRole(curAccount, curFolder) == "spam";
        struct Button {
            float dx;
            const char* icon;
            int kind;
            const char16_t* tooltip;
        };
        // The offsets step by 38, a button of 36 and a gap of 2. The last button ends at 278, just
        // before the "selected" text at 284; another button would have to move that text.
        const Button buttons[] = {
            {90, "mailOpen", kHotReadButton, u"Mark read"},
            {128, "star", kHotFlagButton, u"Flag"},
            {166, spamFolder ? "inbox" : "spam", kHotSpamButton, spamFolder ? u"Not spam" : u"Spam"},
            {204, "move", kHotMoveButton, u"Move to\u2026"},
            {242, "trash", kHotDeleteButton, u"Delete"},
        };
        for (const Button& b : buttons)
            iconButton(b.icon, {left + b.dx, T + 1, 36, 36}, b.kind, colours.title, b.tooltip, false,
                       colours.title);
        canvas.drawText(toWide(std::to_string(tickedUids.size())) + u" selected",
                        {left + 284, T, innerW - 284, 38}, headFont(12, 400, false), tick, kAlignLeft, true,
                        true, false);
    } else if (pane) {
        drawSearchBox({left + 86, T, innerW - 86, 38}, hint);
    }

    // The toolbar is 38 high and 10 stay free below it, so the column headers start at 134 with
    // the pane and at 186 without.
    drawListRows(r, T + 48);
}

// Both layouts draw the same searchField, so the typed text and the focus survive a switch of the
// pane. The hint is set anew at each drawing because it names the current folder.
void App::drawSearchBox(Rect s, const std::u16string& hint) {
    const Theme& t = theme();
    searchField.hint = hint;
    const bool focused = focusedField == &searchField;
    Color fill, border, focusBorder, text, placeholder;
    float radius;
    if (t.id == "grey") {
        const Color sidebar = t[Role::sidebar];
        // Without focus the fill is the sidebar colour moved a tenth of the way to white: a
        // channel of 0.2 becomes 0.2 + 0.8 * 0.1 = 0.28. With focus it turns light, so the text
        // and placeholder below switch to dark inks with it.
        fill = focused ? Color{0.9451f, 0.9529f, 0.9569f, 1}
                       : Color{sidebar.r + (1 - sidebar.r) * 0.1f, sidebar.g + (1 - sidebar.g) * 0.1f,
                               sidebar.b + (1 - sidebar.b) * 0.1f, sidebar.a + (1 - sidebar.a) * 0.1f};
        border = {0, 0, 0, 1};
        focusBorder = kGreyMailboxLine;
        text = focused ? Color{0.1059f, 0.1098f, 0.1176f, 1} : t[Role::sidebarText];
        placeholder = focused ? Color{0.3725f, 0.3882f, 0.4078f, 1} : t[Role::sidebarMuted];
        radius = s.height / 2;
    } else {
        fill = t[Role::panel];
        border = t[Role::line];
        focusBorder = t[Role::accent];
        text = t[Role::text];
        placeholder = t[Role::muted];
        radius = t.smallRadius;
    }
    editField(searchField, s, radius, fill, border, focusBorder, text, placeholder, bodyFont(14.5f, 400), 38,
              12);
    // Drawn after the field, whose fill would otherwise cover it. It spans 13 to 29 from the left
    // edge.
    canvas.drawIcon("search", s.x + 13, s.y + (s.height - 16) / 2, 16, placeholder, 2, false);
}

}  // namespace kivo
