// Drawing the rules window (header, the mailbox's rule list, the editor), what its clicks and keys do, and
// its three menus: the mailbox, the part of the message a rule looks at, and the folder it moves mail to.

#include <algorithm>
#include <string>

#include "core/text.h"
#include "platform/keys.h"
#include "ui/color_blend.h"
#include "ui/parse_color.h"
#include "ui/wide_text.h"
#include "windows/rules/rules_window.h"

namespace kivo {

namespace {

// The window's colour roles, taken from the theme; "grey" draws its header in the main window's colours.
struct RulesColours {
    bool grey = false;
    Color page, panel, border, text, secondary, muted, track, accent, accentDark, onAccent, selection,
        selectedRow, hover, error;
    Color windowBackground, windowText, windowMuted, windowLine, windowHover;
};

// Built afresh by each drawing method instead of being cached, so a change of theme shows at the
// next paint.
RulesColours rulesColours(const Theme& t) {
    RulesColours c;
    c.grey = t.id == "grey";
    c.page = t[Role::background];
    c.panel = t[Role::panel];
    c.border = t[Role::panelBorder];
    c.text = t[Role::text];
    c.secondary = t[Role::dim];
    c.muted = t[Role::muted];
    c.track = t[Role::line];
    c.accent = t[Role::accent];
    c.accentDark = t[Role::accentDark];
    c.onAccent = t[Role::onAccent];
    c.selection = t[Role::accentSoft];
    c.selectedRow = t[Role::selected];
    c.hover = t[Role::hover];
    c.error = t[Role::danger];
    c.windowBackground = t[Role::sidebar];
    c.windowText = t[Role::sidebarText];
    c.windowMuted = t[Role::sidebarMuted];
    c.windowLine = t[Role::sidebarLine];
    c.windowHover = t[Role::sidebarHover];
    return c;
}

constexpr Color kWhite{1, 1, 1, 1};
// Rows are drawn 62 high, which leaves a gap of 4 between them.
constexpr float kRowStep = 66;

std::u16string decimal(int64_t n) {
    return toWide(std::to_string(n));
}

}  // namespace

// Draws the button and registers its click region in one go. A disabled button is drawn faded but
// gets no region, so neither a click nor a tooltip can reach it.
void RulesWindow::drawButton(Rect r, const std::u16string& label, std::string_view icon, int kind,
                             bool primary, const std::u16string& tooltip, bool enabled) {
    const Theme& t = theme();
    const RulesColours c = rulesColours(t);
    const bool hovered = enabled && isHot(r);
    Color ink = c.onAccent;
    if (primary) {
        Color fill = c.accent;
        if (!enabled)
            fill = withAlpha(c.accent, 0.45f);
        else if (hovered)
            fill = mix(c.accent, c.accentDark);
        canvas.fillRound(r, t.smallRadius, fill);
    } else {
        // The height tells header buttons from those in the panels: the header's sit at y = 15,
        // while the panels begin at 70. In the grey theme the header lies on the window's colours,
        // so its outlined buttons use them too.
        const bool windowColours = c.grey && r.y < 64;
        if (hovered) canvas.fillRound(r, t.smallRadius, windowColours ? c.windowHover : c.hover);
        canvas.strokeRound(r, t.smallRadius, windowColours ? c.windowLine : c.border, 1);
        ink = windowColours ? c.windowText : c.text;
        if (!enabled) ink = withAlpha(ink, 0.45f);
    }
    // Must stay the same font that paint and paintEditor measure labels with, or the widths they
    // pass in no longer fit the text.
    const FontSpec font = t.capsButtons ? headFont(12, 600, true) : bodyFont(13.5f, 600);
    canvas.drawIcon(icon, r.x + 12, r.y + (r.height - 16) / 2, 16, ink, 2, false);
    canvas.drawText(label, {r.x + 36, r.y, r.width - 40, r.height}, font, ink, kAlignLeft, true, true, false);
    if (enabled) addHot(r, kind).tooltip = tooltip;
}

// Draws the closed control alone; click opens the matching menu from the region's kind. There is
// no disabled look, as click ignores these regions while a server call runs.
void RulesWindow::drawDropdown(Rect r, const std::u16string& text, int kind, const std::u16string& tooltip) {
    const Theme& t = theme();
    const RulesColours c = rulesColours(t);
    if (isHot(r)) canvas.fillRound(r, t.smallRadius, c.hover);
    canvas.strokeRound(r, t.smallRadius, c.border, 1);
    canvas.drawText(text, {r.x + 12, r.y, r.width - 40, r.height}, bodyFont(14, 600), c.text, kAlignLeft,
                    true, true, false);
    canvas.drawIcon("chevron", r.x + r.width - 26, r.y + (r.height - 16) / 2, 16, c.muted, 2, false);
    addHot(r, kind).tooltip = tooltip;
}

void RulesWindow::drawToggle(float x, float y, float width, const std::u16string& label, bool on, int kind) {
    const RulesColours c = rulesColours(theme());
    // The track is 40 by 22 and the knob's centre stays 11 from its end, so a radius of 8 leaves a
    // rim of 3. With x = 100 the knob is centred at 129 when on and at 111 when off.
    canvas.fillRound({x, y + 6, 40, 22}, 11, on ? c.accent : c.track);
    canvas.fillCircle(on ? x + 40 - 11 : x + 11, y + 6 + 11, 8, kWhite);
    canvas.drawText(label, {x + 54, y, width - 54, 34}, bodyFont(14, 400), c.text, kAlignLeft, true, true,
                    false);
    // The region covers the label as well as the track, so a click on the words also flips the
    // setting.
    addHot({x, y, width, 34}, kind);
}

void RulesWindow::paint() {
    // Returning before the regions are cleared keeps those of the last finished paint, which still
    // match what is on screen.
    if (!canvas.beginDraw()) return;
    // The drawing calls below register the regions again, so clicks follow exactly what this paint
    // puts on screen.
    hots.clear();
    // Reset first because paintEditor returns before drawing the field when no rule is shown; the
    // mark from an earlier paint would otherwise remain.
    matchField.placed = false;
    const Theme& t = theme();
    const RulesColours c = rulesColours(t);
    const Rect client = clientRect();
    const float W = client.width;
    const float H = client.height;
    canvas.clear(c.grey ? c.windowBackground : c.page);

    // Header.
    const Color headInk = c.grey ? c.windowText : c.text;
    const Color headMuted = c.grey ? c.windowMuted : c.muted;
    canvas.drawIcon("filter", 22, 22, 22, headInk, 2, false);
    const FontSpec titleFont = t.id == "light" ? FontSpec{u"Georgia", 20, 600} : bodyFont(19, 600);
    canvas.drawText(u"Rules", {54, 10, 300, 40}, titleFont, headInk, kAlignLeft, true, true, false);
    canvas.drawText(u"Checked top to bottom on new inbox mail; the first match wins.", {54, 40, W - 500, 18},
                    bodyFont(12.5f, 400), headMuted, kAlignLeft, true, true, false);
    const FontSpec buttonFont = t.capsButtons ? headFont(12, 600, true) : bodyFont(13.5f, 600);
    const bool idle = serverCalls == 0;
    // The 52 is 36 before the label, for the icon and its margins, and 16 after it. drawButton
    // gives the label the width less 40, which leaves 12 to spare.
    const float newWidth = canvas.measureText(u"New rule", buttonFont) + 52;
    const Rect newButton{W - 22 - newWidth, 15, newWidth, 36};
    drawButton(newButton, u"New rule", "plus", kHotNewRule, true, u"Add a rule (Ctrl+N)", idle);
    // Chosen before measuring, because the running text has another width and the button grows
    // leftwards from the New rule button.
    const std::u16string runLabel = running ? kRunningText : u"Run on inbox now";
    const float runWidth = canvas.measureText(runLabel, buttonFont) + 52;
    drawButton({newButton.x - 10 - runWidth, 15, runWidth, 36}, runLabel, "sweep", kHotRunNow, false,
               u"Apply this mailbox's rules to everything already in the inbox", !running && idle);

    // The list takes 42 percent of the width up to 380: a client 800 wide gives 336, one 1000 wide
    // gives 380. The height leaves 70 above and 16 below.
    const Rect left{16, 70, std::min(W * 0.42f, 380.0f), H - 86};
    paintList(left);
    const float editorX = left.x + left.width + 16;
    // Leaves 16 between the panels and 16 at the right edge: at a client width of 1000 the list
    // ends at 396 and the editor runs from 412 to 984.
    paintEditor({editorX, 70, W - (left.x + left.width) - 32, H - 86});
    // Comes after both panels so that the overlays lie on top of them.
    drawOverlays();
    canvas.endDraw();
}

void RulesWindow::paintList(Rect panel) {
    const Theme& t = theme();
    const RulesColours c = rulesColours(t);
    canvas.fillRound(panel, t.radius + 2, c.panel);
    canvas.strokeRound(panel, t.radius + 2, c.border, 1);

    // The mailbox the rules belong to, and the menu of the others.
    const Rect selector{panel.x + 12, panel.y + 12, panel.width - 24, 38};
    const std::vector<Account> shown = host.shownAccounts();
    // With a single mailbox there is nothing to choose, so the box loses its hover, its arrow and
    // its click region and merely shows the name.
    const bool choice = shown.size() >= 2;
    if (choice && isHot(selector)) canvas.fillRound(selector, t.smallRadius, c.hover);
    canvas.strokeRound(selector, t.smallRadius, c.border, 1);
    if (choice) {
        canvas.drawIcon("chevron", selector.x + selector.width - 26, selector.y + 11, 16, c.muted, 2, false);
        addHot(selector, kHotRulesMailbox).tooltip = u"Rules are per mailbox";
    }
    // Stays as it is, without the coloured dot, when accountId is not among the shown mailboxes.
    std::u16string mailbox = u"No mailbox";
    for (const Account& a : shown) {
        if (a.id != accountId) continue;
        canvas.fillCircle(selector.x + 16, selector.y + 19, 4.5f, parseColor(a.color));
        mailbox = toWide(a.label + "  \u00b7  " + a.email);
    }
    canvas.drawText(mailbox, {selector.x + 30, selector.y, selector.width - 60, 38}, bodyFont(14, 600),
                    c.text, kAlignLeft, true, true, false);

    // The rules in check order; what does not fit is cut off.
    const Rect area{panel.x, panel.y + 62, panel.width, panel.height - 62 - 8};
    // Must be matched by the popClip at the end; a return added in between would leave later
    // drawing clipped to the list.
    canvas.pushClip(area);
    if (rules.empty() && !isNew) {
        canvas.drawText(
            u"No rules for this mailbox yet.\n\nAdd one with \"New rule\", or open a message, click the "
            u"sender and choose \"Make a rule for this address\".",
            {area.x + 18, area.y + 8, area.width - 36, 140}, bodyFont(13.5f, 400), c.muted, kAlignLeft, false,
            false, true);
    }
    // Declared outside the loop because the row of an unsaved rule is placed where the loop leaves
    // off, or at the top when there are no rules.
    float y = area.y;
    const float bottom = area.y + area.height;
    for (size_t i = 0; i < rules.size(); ++i, y += kRowStep) {
        const Rule& rule = rules[i];
        const Rect row{area.x + 6, y, area.width - 12, 62};
        // While a new rule is being written its own row carries the highlight, so a stored rule is
        // not marked even if selectedId still names it.
        if (!isNew && rule.id == selectedId) {
            // A theme's selected colour with an alpha of 0.2 or less would hardly show on the
            // panel, so the soft accent takes its place.
            canvas.fillRound(row, t.smallRadius, c.selectedRow.a > 0.2f ? c.selectedRow : c.selection);
            canvas.fillRect({row.x, row.y + 12, 3, 38}, c.accent);
        } else if (isHot(row)) {
            canvas.fillRound(row, t.smallRadius, c.hover);
        }
        // The position in check order, counted from 1, not the rule's id; it changes when rules
        // are moved.
        canvas.drawText(decimal(static_cast<int64_t>(i) + 1), {row.x + 12, y + 8, 22, 22},
                        headFont(11, 700, false), c.muted, kAlignLeft, true, false, false);
        canvas.drawText(describeRule(rule), {row.x + 36, y + 7, row.width - 110, 24}, bodyFont(14.5f, 600),
                        rule.enabled ? c.text : c.muted, kAlignLeft, true, true, false);
        canvas.drawText(ruleSummary(rule), {row.x + 36, y + 32, row.width - 110, 20},
                        headFont(11.5f, 400, false), c.muted, kAlignLeft, true, true, false);
        canvas.drawText(decimal(rule.hits), {row.x + row.width - 70, y + 8, 58, 22}, headFont(12, 700, false),
                        rule.hits > 0 ? c.accent : c.muted, kAlignRight, true, false, false);
        canvas.drawText(u"matched", {row.x + row.width - 80, y + 30, 68, 18}, headFont(10, 400, false),
                        c.muted, kAlignRight, true, false, false);
        // Only the part on show takes clicks.
        if (y < bottom)
            addHot({row.x, row.y, row.width, std::min(row.height, bottom - y)}, kHotRuleRow).id = rule.id;
    }
    // This row gets no click region: its rule has no stored entry to select and is already open in
    // the editor.
    if (isNew) {
        const Rect row{area.x + 6, y, area.width - 12, 62};
        canvas.fillRound(row, t.smallRadius, c.selection);
        canvas.fillRect({row.x, row.y + 12, 3, 38}, c.accent);
        canvas.drawText(u"New rule", {row.x + 36, y + 7, row.width - 50, 24}, bodyFont(14.5f, 600), c.text,
                        kAlignLeft, true, true, false);
        canvas.drawText(u"not saved yet", {row.x + 36, y + 32, row.width - 50, 20},
                        headFont(11.5f, 400, false), c.muted, kAlignLeft, true, true, false);
    }
    canvas.popClip();
}

void RulesWindow::paintEditor(Rect panel) {
    const Theme& t = theme();
    const RulesColours c = rulesColours(t);
    canvas.fillRound(panel, t.radius + 2, c.panel);
    canvas.strokeRound(panel, t.radius + 2, c.border, 1);
    const float ex = panel.x, ey = panel.y, ew = panel.width, eh = panel.height;
    const float x0 = ex + 28;
    const float w0 = ew - 56;
    // Top of the button row: buttons 40 high with 24 left below them.
    const float yb = ey + eh - 64;
    const FontSpec buttonFont = t.capsButtons ? headFont(12, 600, true) : bodyFont(13.5f, 600);

    // The status line: a call to the server under way, else the notice, else `otherwise`. It is shown in
    // the empty state too, so that a list that could not be read says so.
    auto statusLine = [&](float top, const std::u16string& otherwise) {
        const Rect line{x0, top, w0, 24};
        if (serverCalls > 0)
            canvas.drawText(kServerBusyText, line, bodyFont(13, 400), c.muted, kAlignLeft, true, true, false);
        else if (!status.empty())
            canvas.drawText(status, line, bodyFont(13, 400), statusIsError ? c.error : c.muted, kAlignLeft,
                            true, true, false);
        else if (!otherwise.empty())
            canvas.drawText(otherwise, line, bodyFont(13, 400), c.muted, kAlignLeft, true, true, false);
    };

    // With neither a stored nor a new rule open, the panel shows a prompt and returns early, so no
    // editor control gets a click region.
    if (selectedId == 0 && !isNew) {
        canvas.drawIcon("filter", ex + ew / 2 - 20, ey + eh / 2 - 60, 40, withAlpha(c.muted, 0.5f), 2, false);
        canvas.drawText(rules.empty() ? u"Sort your mail automatically" : u"Select a rule",
                        {ex, ey + eh / 2 - 6, ew, 24}, bodyFont(15, 600), c.muted, kAlignCentre, true, true,
                        false);
        canvas.drawText(u"Move, mark as read or flag messages by sender, recipient, subject or text.",
                        {ex + 20, ey + eh / 2 + 20, ew - 40, 20}, bodyFont(13, 400), c.muted, kAlignCentre,
                        true, true, false);
        // The same height the status line has in a tall window with a rule open, so messages do
        // not jump when the selection changes.
        statusLine(yb - 34, {});
        return;
    }

    const float y1 = ey + 48;
    const float y2 = y1 + 110;
    const FontSpec sectionFont = headFont(10.5f, 700, true);
    canvas.drawText(u"When a new message's", {x0, ey + 26, w0, 16}, sectionFont, c.muted, kAlignLeft, true,
                    true, false);
    drawDropdown({x0, y1, 150, 40}, ruleFieldLabel(edit.field), kHotRuleField,
                 u"Which part of the message to look at");
    canvas.drawText(u"contains", {x0 + 162, y1, 80, 40}, bodyFont(14, 400), c.secondary, kAlignLeft, true,
                    true, false);
    // Takes the width left after the dropdown (150), a gap of 12 and the word "contains" (80),
    // which together make 242.
    editField(matchField, {x0 + 242, y1, w0 - 242, 40}, t.smallRadius, mix(c.page, c.panel), c.border,
              c.accent, c.text, withAlpha(c.muted, 0.7f), bodyFont(14, 400), 12, 10);
    canvas.drawText(ruleFieldHint(edit.field), {x0, y1 + 52, w0, 18}, bodyFont(12.5f, 400), c.muted,
                    kAlignLeft, true, true, false);

    canvas.drawText(u"Then", {x0, y1 + 88, w0, 16}, sectionFont, c.muted, kAlignLeft, true, true, false);
    canvas.drawText(u"Move to", {x0, y2, 80, 40}, bodyFont(14, 400), c.secondary, kAlignLeft, true, true,
                    false);
    // An empty folder name stands for leaving the mail where it is; folderMenu writes the same
    // value for "Don't move".
    drawDropdown({x0 + 80, y2, std::min(w0 - 80, 320.0f), 40},
                 edit.folder.empty() ? std::u16string(u"Don't move") : folderText(edit.folder),
                 kHotRuleFolder, u"Folder to put matching mail in");
    drawToggle(x0, y2 + 52, w0, u"Mark as read", edit.markRead, kHotMarkRead);
    drawToggle(x0, y2 + 92, w0, u"Flag it", edit.flag, kHotFlagIt);
    drawToggle(x0, y2 + 132, w0, u"Rule is on", edit.enabled, kHotRuleOn);
    // In a short window the status line keeps below the last toggle, and the count of matches, when it has
    // no line of its own above it, shows on the status line while that has nothing else to say.
    const float statusTop = std::max(yb - 34, y2 + 132 + 34);
    std::u16string matched;
    // A new rule has no matches to report, so the text stays empty and no line is drawn for it.
    if (!isNew)
        matched =
            u"Matched " + decimal(edit.hits) + (edit.hits == 1 ? u" message so far" : u" messages so far");
    // The count needs the space down to y2 + 202, which is 360 below the panel's top. In a tall
    // panel the status line starts 98 above the bottom, so the count has its own line from a panel
    // height of 458, a client height of 544.
    const bool matchedOwnLine = y2 + 182 + 20 <= statusTop;
    if (!matched.empty() && matchedOwnLine)
        canvas.drawText(matched, {x0, y2 + 182, w0, 20}, bodyFont(13, 400), c.muted, kAlignLeft, true, true,
                        false);

    // Buttons: Save, the two order buttons of a stored rule, and Delete (Cancel for a new rule).
    const float saveWidth = canvas.measureText(u"Save", buttonFont) + 52;
    // A new rule can be saved without further edits, a stored one only after a change, and neither
    // while the server is being asked.
    drawButton({x0, yb, saveWidth, 40}, u"Save", "check", kHotSaveRule, true, u"Save (Ctrl+S)",
               (dirty || isNew) && serverCalls == 0);
    // An unsaved rule has no place in the check order yet, so there is nothing to move.
    if (!isNew) {
        const Rect up{x0 + saveWidth + 10, yb + 2, 36, 36};
        iconButton("up", up, kHotRuleUp, c.text, u"Move up (checked earlier)", false, c.text);
        iconButton("chevron", {up.x + 40, yb + 2, 36, 36}, kHotRuleDown, c.text, u"Move down", false, c.text);
    }
    // Both labels share the region kind kHotDeleteRule, so click calls deleteRule for Cancel as
    // well as for Delete.
    const std::u16string label = isNew ? u"Cancel" : u"Delete";
    const float deleteWidth = canvas.measureText(label, buttonFont) + 52;
    const Rect remove{x0 + w0 - deleteWidth, yb, deleteWidth, 40};
    // Drawn here by hand because drawButton has no variant in the error colour.
    if (isHot(remove)) canvas.fillRound(remove, t.smallRadius, withAlpha(c.error, 0.1f));
    canvas.strokeRound(remove, t.smallRadius, withAlpha(c.error, 0.6f), 1);
    canvas.drawIcon(isNew ? "x" : "trash", remove.x + 12, remove.y + 12, 16, c.error, 2, false);
    canvas.drawText(label, {remove.x + 36, remove.y, remove.width - 40, 40}, buttonFont, c.error, kAlignLeft,
                    true, true, false);
    addHot(remove, kHotDeleteRule).tooltip = isNew ? u"Don't add this rule" : u"Delete this rule";
    // Drawn last with the count as its fallback, so in a short window a server call or a notice
    // hides the count until it is over.
    statusLine(statusTop, matchedOwnLine ? std::u16string() : matched);
}

void RulesWindow::mailboxMenu(float x, float y) {
    std::vector<MenuItem> items;
    items.push_back({u"Mailbox", "", {}, true});
    for (const Account& a : host.shownAccounts()) {
        const int64_t id = a.id;
        // The action runs after this loop has ended, so it captures a copy of the id and not the
        // account. The tick marks the mailbox now on show.
        items.push_back({toWide(a.label + "  \u00b7  " + a.email), id == accountId ? "check" : "mail",
                         [this, id] { findOrAdd(id, "", ""); }});
    }
    openMenu(x, y, std::move(items));
}

// Picking an entry changes the edited copy and marks it dirty; the stored rule stays as it is
// until saveRule.
void RulesWindow::fieldMenu(float x, float y) {
    std::vector<MenuItem> items;
    items.push_back({u"Look at", "", {}, true});
    // These are the values kept in the rule's field; ruleFieldLabel turns them into the text the
    // user reads.
    for (const char* name : {"from", "to", "subject", "body"}) {
        const std::string field = name;
        items.push_back({ruleFieldLabel(field), edit.field == field ? "check" : "", [this, field] {
                             edit.field = field;
                             dirty = true;
                             invalidate();
                         }});
    }
    openMenu(x, y, std::move(items));
}

void RulesWindow::folderMenu(float x, float y) {
    std::vector<MenuItem> items;
    items.push_back({u"Move to", "", {}, true});
    items.push_back({u"Don't move", edit.folder.empty() ? "check" : "x", [this] {
                         edit.folder.clear();
                         dirty = true;
                         invalidate();
                     }});
    // Only folders that can hold mail of their own: not the inbox itself, not an all-mail view.
    for (const Folder& f : host.folders(accountId)) {
        // The inbox is compared without regard to case because IMAP treats that one name so.
        if (f.noSelect() || iequals(f.name, "INBOX") || f.hasFlag("\\All")) continue;
        std::string icon = "folder";
        const std::string role = host.folderRole(accountId, f.name);
        // Tested before the roles, so the chosen folder shows the tick even when it is the trash
        // or the sent folder.
        if (f.name == edit.folder)
            icon = "check";
        else if (role == "trash")
            icon = "trash";
        else if (role == "spam")
            icon = "spam";
        else if (role == "sent")
            icon = "send";
        else if (role == "drafts")
            icon = "draft";
        // A copy for the action, since the folder list lives only as long as this loop. It is the
        // folder's own name that goes into the rule, not the label shown in the menu.
        const std::string name = f.name;
        items.push_back({host.folderLabel(accountId, name), icon, [this, name] {
                             edit.folder = name;
                             dirty = true;
                             invalidate();
                         }});
    }
    openMenu(x, y, std::move(items));
}

void RulesWindow::click(const HotRect& hot) {
    // Handled before the busy check, so a notice can be dismissed while a server call is running.
    if (hot.kind == kHotToast) {
        toastText.clear();
        invalidate();
        return;
    }
    if (serverCalls > 0) return;  // busy until the server has answered
    // Menus open at the left edge of the clicked control, 4 below it: a dropdown at y = 118 and 40
    // high puts its menu at 162.
    const float menuX = hot.rect.x;
    const float menuY = hot.rect.y + hot.rect.height + 4;
    switch (hot.kind) {
        case kHotNewRule:
            newRule("from", "");
            break;
        case kHotRuleRow:
            selectRule(hot.id);
            break;
        case kHotSaveRule:
            saveRule(false);
            break;
        case kHotDeleteRule:
            deleteRule();
            break;
        case kHotRuleUp:
            moveRule(-1);
            break;
        case kHotRuleDown:
            moveRule(1);
            break;
        case kHotRunNow:
            runNow();
            break;
        case kHotRulesMailbox:
            mailboxMenu(menuX, menuY);
            break;
        case kHotRuleField:
            fieldMenu(menuX, menuY);
            break;
        case kHotRuleFolder:
            folderMenu(menuX, menuY);
            break;
        case kHotMarkRead:
            // The toggles flip the edited copy and mark it dirty, which enables Save; the repaint
            // after the switch shows the new state.
            edit.markRead = !edit.markRead;
            dirty = true;
            break;
        case kHotFlagIt:
            edit.flag = !edit.flag;
            dirty = true;
            break;
        case kHotRuleOn:
            edit.enabled = !edit.enabled;
            dirty = true;
            break;
        default:
            break;
    }
    invalidate();
}

// Enter saves from within the text field and needs its own busy check, because it does not pass
// through click or onKey. Escape merely takes the focus off the field and leaves the edits alone.
void RulesWindow::onFieldKey(EditField*, int key) {
    if (key == kKeyEnter) {
        if (serverCalls == 0) saveRule(false);
    } else if (key == kKeyEscape) {
        focusField(nullptr);
    }
}

void RulesWindow::onKey(int key, bool ctrl, bool) {
    // Tested before the busy check, so closing can be requested even while the server has not
    // answered.
    if ((ctrl && key == 'W') || (!ctrl && key == kKeyEscape)) {
        requestClose();
        return;
    }
    if (serverCalls > 0) return;
    // Every Ctrl combination ends here, so Ctrl+Delete does not fall through to deleting the rule.
    if (ctrl) {
        if (key == 'N')
            newRule("from", "");
        else if (key == 'S')
            saveRule(false);
        return;
    }
    if (key == kKeyDelete) {
        deleteRule();
    } else if (key == kKeyUp || key == kKeyDown) {
        if (rules.empty()) return;
        // While a new rule is open nothing matches, as when no rule is selected; either arrow key
        // then goes to the first rule.
        const auto at = std::find_if(rules.begin(), rules.end(),
                                     [this](const Rule& r) { return !isNew && r.id == selectedId; });
        if (at == rules.end()) {
            selectRule(rules.front().id);
        } else if (key == kKeyUp) {
            // The selection stops at both ends and does not wrap: Up on the first rule and Down on
            // the last do nothing.
            if (at != rules.begin()) selectRule((at - 1)->id);
        } else if (at + 1 != rules.end()) {
            selectRule((at + 1)->id);
        }
    }
}

}  // namespace kivo
