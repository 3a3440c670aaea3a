// The Mailboxes and Rules sections of the Settings page: every mailbox stored on this PC with its switch,
// colour, name, connection state, local size and buttons; where rules run and how many each mailbox has.
// The mailboxes and rules come from settingsReadings (read when the page opens and after each click), the
// connection states from the sidebar's records, the sizes from localSizes: painting reads nothing else.

#include <cstdio>

#include "app/app.h"
#include "ui/color_blend.h"
#include "ui/parse_color.h"
#include "ui/settings_rows.h"
#include "ui/wide_text.h"

namespace kivo {

namespace {

// A mailbox's local size as its row shows it.
std::u16string rowSizeText(int64_t bytes) {
    char text[32];
    // Below 1048576 bytes the size is in whole KB, rounded down by the integer division: 1000
    // bytes show as "0 KB" and 1536 as "1 KB". From there on it has one decimal, so 1572864 bytes
    // show as "1.5 MB".
    if (bytes < 1048576)
        std::snprintf(text, sizeof text, "%lld KB", static_cast<long long>(bytes / 1024));
    else
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1048576.0);
    return toWide(text);
}

}  // namespace

// Draws one card per stored mailbox, switched off or not, then the two buttons under the list.
// Click areas are registered while painting and carry the mailbox's id, which is how a click is
// tied to its row. y is the caller's own variable and ends up below the section, ready for what is
// drawn next.
void App::drawMailboxesSection(float x, float& y, float w) {
    const Theme& t = theme();
    drawSectionHeading(*this, x, y, w, u"Mailboxes");
    const std::u16string server = settingsReadings.linkAddress;
    const std::vector<Account>& all = settingsReadings.mailboxes;
    for (const Account& a : all) {
        // Null when the sidebar has no record of this mailbox, so each use below checks it first.
        const AccountEntry* entry = findAccount(a.id);
        // Judged against the whole list, because it depends on the other mailboxes. It mutes the
        // switch and changes the tooltip and the "off" text.
        const bool shadowed = shadowedByServer(a, all);
        const bool on = a.active, isServer = a.kind == "server";
        canvas.fillRound({x, y, w, 54}, t.smallRadius, settingsCardColor(t));
        checkBox({x + 12, y + 17, 20, 20}, on, false, shadowed ? t[Role::line] : t[Role::panelBorder],
                 shadowed ? t[Role::muted] : t[Role::accent]);
        // The click area is larger than the box it covers: 36 by 38 around a drawn square of 20 by
        // 20.
        HotRect& sw = addHot({x + 4, y + 8, 36, 38}, kHotLocalCopySwitch);
        sw.id = a.id;
        sw.tooltip = shadowed ? u"Its server copy is ticked \u2014 untick it under Kivo server \u2192 Choose "
                                u"mailboxes to use this PC's copy"
                     : on
                         ? u"Switch off: hide from the sidebar and stop fetching (settings and mail are kept)"
                         : u"Switch on";
        const Color color = parseColor(a.color);
        // The strip keeps the mailbox's colour when it is off, but faded to 0.4.
        canvas.fillRect({x + 44, y + 10, 3, 34}, on ? color : withAlpha(color, 0.4f));
        float nx = x + 58;
        if (isServer) {
            canvas.drawIcon("cloud", x + 58, y + 8, 16, on ? t[Role::accent] : t[Role::muted], 2, false);
            // Makes room for the cloud icon, so a server mailbox's name starts at x + 80 instead
            // of x + 58.
            nx += 22;
        }
        canvas.drawText(toWide(a.label), {nx, y + 6, w - 290, 20}, bodyFont(14.5f, 600),
                        on ? t[Role::text] : t[Role::muted], kAlignLeft, true, true, false);

        // The order of the cases matters: being off wins over any connection state, and a missing
        // record is handled before its status is looked at. A status other than "idle" or "poll"
        // with no error text still reads as connecting; only an error text turns it into a failure
        // message.
        std::u16string status;
        const std::string push = entry ? entry->status : std::string();
        const std::u16string error = entry ? toWide(entry->statusError) : std::u16string();
        if (!on)
            status = shadowed ? u"off \u2014 using the server's copy" : u"off";
        else if (!entry)
            status = u"connecting\u2026";
        else if (!isServer)
            status = push == "idle"   ? u"push connected"
                     : push == "poll" ? u"checking every 20 s"
                     : error.empty()  ? u"connecting\u2026"
                                      : u"not connected \u2014 " + error;
        else
            status = push == "idle"   ? u"from " + server + u" \u00b7 live"
                     : push == "poll" ? u"from " + server + u" \u00b7 checking every minute"
                     : error.empty()  ? u"from " + server + u" \u00b7 connecting\u2026"
                                      : error;
        // Both are needed: "down" without an error text keeps the muted colour and gets no
        // tooltip. A failed server mailbox is shown as a warning, a failed direct one as danger.
        const bool failed = push == "down" && !error.empty();
        const Color lineColor = !failed ? t[Role::muted] : isServer ? t[Role::warning] : t[Role::danger];
        canvas.drawText(toWide(a.email) + u"  \u00b7  " + status, {x + 58, y + 28, w - 290, 18},
                        bodyFont(12.5f, 400), lineColor, kAlignLeft, true, true, false);
        // The status line has a limited width, so hovering over it gives the error by itself.
        if (failed) addHot({x + 58, y + 26, w - 290, 22}, 0).tooltip = error;

        const std::u16string size = rowSizeText(localSizes[a.id]);
        // Left edge of the next button, working from the right. With x = 0 and w = 600 the bin is
        // at 556, the pencil at 516 and the eraser at 476. A server mailbox has neither of the
        // first two, so its eraser takes 556. The size text is placed from the eraser's final
        // position and stays beside it in both cases.
        float bx = x + w - 44;
        if (!isServer) {
            iconButton("trash", {bx, y + 9, 36, 36}, kHotRemoveMailbox, t[Role::dim], u"Remove from this PC",
                       false, {});
            // The button's click area is the last one in the list at this point, so the id has to
            // be set before another area is added.
            hots.back().id = a.id;
            iconButton("edit", {bx - 40, y + 9, 36, 36}, kHotEditMailbox, t[Role::dim], u"Edit", false, {});
            hots.back().id = a.id;
            bx -= 80;
        }
        iconButton("eraser", {bx, y + 9, 36, 36}, kHotClearLocalCopy, t[Role::dim],
                   u"Delete local data (" + size + u" on this PC)", false, {});
        hots.back().id = a.id;
        canvas.drawText(size, {bx - 92, y + 9, 86, 36}, headFont(11, 400, false), t[Role::muted], kAlignRight,
                        true, true, false);
        // 54 for the card and 6 for the gap to the next one.
        y += 60;
    }

    const Rect add{x, y + 2, 170, 36};
    canvas.strokeRound(add, t.smallRadius, t[Role::accent], 1);
    canvas.drawIcon("plus", x + 12, y + 11, 18, t[Role::accent], 2, false);
    canvas.drawText(u"Add mailbox", {x + 38, y + 2, 130, 36}, bodyFont(14, 600), t[Role::accent], kAlignLeft,
                    true, true, false);
    addHot(add, kHotAddMailbox);
    const Rect book{x + 180, y + 2, 160, 36};
    if (isHot(book)) canvas.fillRound(book, t.smallRadius, t[Role::hover]);
    canvas.strokeRound(book, t.smallRadius, t[Role::panelBorder], 1);
    canvas.drawIcon("book", x + 192, y + 11, 18, t[Role::dim], 2, false);
    canvas.drawText(u"Address book", {x + 218, y + 2, 120, 36}, bodyFont(14, 600), t[Role::text], kAlignLeft,
                    true, true, false);
    addHot(book, kHotOpenBook);
    // The buttons end at y + 38, which leaves 20 free below them.
    y += 58;
}

void App::drawRulesSection(float x, float& y, float w) {
    const Theme& t = theme();
    drawSectionHeading(*this, x, y, w, u"Rules");
    drawParagraph(
        *this, x, y, w,
        u"Rules sort, flag or mark incoming mail automatically. Rules for mailboxes on a Kivo server "
        u"run on the server, so they work even when this PC is off.",
        t[Role::dim]);
    drawCardButton(*this, {x, y, 170, 36}, u"Open rules", "filter", kHotOpenRules, true);
    y += 56;
    for (const Account& a : settingsReadings.mailboxes) {
        // Mailboxes that are switched off get no row here, unlike in the Mailboxes section.
        if (!a.active) continue;
        canvas.fillRound({x, y, w, 44}, t.smallRadius, settingsCardColor(t));
        canvas.fillRect({x + 12, y + 9, 3, 26}, parseColor(a.color));
        canvas.drawText(toWide(a.label.empty() ? a.email : a.label), {x + 26, y, w - 260, 44},
                        bodyFont(14, 600), t[Role::text], kAlignLeft, true, true, false);
        std::u16string summary;
        // A server mailbox names the server its rules run on in place of a count.
        if (a.kind == "server") {
            summary = u"on " + settingsReadings.linkAddress;
        } else {
            // Looked up with find, so a mailbox without an entry counts as having no rules and
            // painting adds nothing to the readings.
            auto found = settingsReadings.ruleCounts.find(a.id);
            const size_t n = found == settingsReadings.ruleCounts.end() ? 0 : found->second;
            summary = n == 0 ? u"no rules" : n == 1 ? u"1 rule" : toWide(std::to_string(n)) + u" rules";
        }
        canvas.drawText(summary, {x + w - 230, y, 216, 44}, bodyFont(12.5f, 400), t[Role::muted], kAlignRight,
                        true, true, false);
        y += 50;
    }
}

}  // namespace kivo
