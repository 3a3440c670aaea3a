// The Kivo server section of the Settings page (the link, the actions waiting to reach the server, linking,
// choosing mailboxes, unlinking, the days of server mail kept here) and the two per-mailbox actions that
// depend on the link: switching a mailbox's copy on this PC on or off, and deleting what this PC stores
// for a mailbox. What the section shows is read into settingsReadings when the page opens and after each
// click; the link is the window's own (linked()), so painting neither reads the store nor unseals anything.

#include <cstdio>
#include <optional>

#include "app/app.h"
#include "platform/message_box.h"
#include "store/store.h"
#include "ui/color_blend.h"
#include "ui/settings_rows.h"
#include "ui/wide_text.h"

namespace kivo {

namespace {

constexpr int kDayChoices[] = {30, 90, 180, 365};

// A button of the section: as the page's card buttons, except that a primary one keeps its plain accent
// fill while hovered.
HotRect& sectionButton(Surface& s, Rect box, std::u16string_view label, std::string_view icon, int kind,
                       bool primary) {
    if (!primary) return drawCardButton(s, box, label, icon, kind, false);
    const Theme& t = s.theme();
    s.canvas.fillRound(box, t.smallRadius, t[Role::accent]);
    s.canvas.drawIcon(icon, box.x + 12, box.y + 9, 18, t[Role::onAccent], 2, false);
    s.canvas.drawText(label, {box.x + 38, box.y, box.width - 44, box.height}, s.bodyFont(14, 600),
                      t[Role::onAccent], kAlignLeft, true, true, false);
    return s.addHot(box, kind);
}

// The size of what a mailbox stores here, as the deletion names it.
std::u16string clearedSizeText(int64_t bytes) {
    char text[32];
    if (bytes > 1073741823)
        std::snprintf(text, sizeof text, "%.2f GB", static_cast<double>(bytes) / 1073741824.0);
    else if (bytes > 1048575)
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1048576.0);
    else
        std::snprintf(text, sizeof text, "%lld KB", static_cast<long long>(bytes < 2048 ? 1 : bytes / 1024));
    return toWide(text);
}

}  // namespace

void App::drawServerSection(float x, float& y, float w) {
    const Theme& t = theme();
    const SettingsReadings& r = settingsReadings;
    drawSectionHeading(*this, x, y, w, u"Kivo server");
    y += 2;
    if (!linked() && !serverKeyUnreadable) {
        canvas.drawText(
            u"Get mailboxes from your Kivo server instead of logging in to them from this PC. No "
            u"passwords come to this PC, and the server keeps fetching while it's off.",
            {x, y, w, 40}, bodyFont(13, 400), t[Role::muted], kAlignLeft, false, false, true);
        y += 48;
        sectionButton(*this, {x, y, 230, 36}, u"Link to a Kivo server\u2026", "link", kHotLinkThisPc, true);
        y += 54;
        return;
    }
    std::u16string line = u"Linked to " + r.linkAddress + u"  \u00b7  " +
                          countedNoun(static_cast<int64_t>(r.serverMailboxes), u" mailbox", u" mailboxes");
    if (r.waitingActions > 0)
        line += u"  \u00b7  " + countedNoun(r.waitingActions, u" action waiting to reach it",
                                            u" actions waiting to reach it");
    canvas.drawText(line, {x, y, w, 20}, bodyFont(13.5f, 500), t[Role::text], kAlignLeft, true, true, false);
    y += 24;
    // A key this PC cannot read is as good as none: the server must give this PC a new one.
    const bool linkAgain = serverUnlinked || serverKeyUnreadable;
    if (linkAgain) {
        canvas.drawText(
            serverKeyUnreadable
                ? u"This PC can't read its key for the server (was the database copied from "
                  u"another user or computer?). Link again to keep getting mail."
                : u"The server unlinked this PC (Settings \u2192 Devices on the web). Link again to "
                  u"keep getting mail.",
            {x, y, w, 20}, bodyFont(12.5f, 400), t[Role::danger], kAlignLeft, true, true, false);
        y += 32;
        sectionButton(*this, {x, y, 160, 36}, u"Link again\u2026", "link", kHotLinkThisPc, true);
        sectionButton(*this, {x + 170, y, 120, 36}, u"Unlink\u2026", "x", kHotUnlink, false);
    } else {
        y += 6;
        sectionButton(*this, {x, y, 210, 36}, u"Choose mailboxes\u2026", "inbox", kHotChooseServerMailboxes,
                      false);
        sectionButton(*this, {x + 220, y, 120, 36}, u"Unlink\u2026", "x", kHotUnlink, false);
    }
    y += 50;

    canvas.drawText(u"Keep on this PC", {x, y + 8, 200, 20}, bodyFont(14.5f, 500), t[Role::text], kAlignLeft,
                    true, true, false);
    canvas.drawText(u"Server mailboxes: mail from these days, plus anything opened in them",
                    {x, y + 28, w - 310, 34}, bodyFont(12, 400), t[Role::muted], kAlignLeft, false, false,
                    true);
    const FontSpec chipFont = bodyFont(13, 600);
    for (int k = 0; k < 4; ++k) {
        const int days = kDayChoices[k];
        const Rect chip{x + w - 296 + 74.0f * static_cast<float>(k), y + 4, 68, 32};
        const bool current = days == r.linkDays;
        if (current) {
            canvas.fillRound(chip, t.smallRadius, t[Role::accent]);
            canvas.strokeRound(chip, t.smallRadius, t[Role::accent], 1);
        } else {
            canvas.strokeRound(chip, t.smallRadius, t[Role::line], 1);
        }
        canvas.drawText(toWide(std::to_string(days)) + u" d", chip, chipFont,
                        current ? t[Role::onAccent] : t[Role::dim], kAlignCentre, true, true, false);
        addHot(chip, kHotLinkDays).index = days;
    }
    y += 72;
}

bool App::hasServerTwin(const Account& account) {
    return shadowedByServer(account, db.accounts());
}

void App::setLocalCopy(int64_t id, bool on) {
    std::optional<Account> a = db.account(id);
    if (!a || a->active == on) return;
    if (on && hasServerTwin(*a)) {
        toast(
            u"Its server copy is ticked \u2014 untick it under Kivo server \u2192 Choose mailboxes to use "
            u"this PC's copy",
            true);
        return;
    }
    a->active = on;
    db.saveAccount(*a);
    if (!on && curAccount == id) clearSelection();
    loadAccounts();
    startWatchers();
    if (curAccount == 0 && !accounts.empty()) selectFolder(accounts.front().account.id, "INBOX", false);
    invalidate();
}

void App::clearLocalCopy(int64_t id) {
    std::optional<Account> a = db.account(id);
    if (!a) return;
    const std::u16string size = clearedSizeText(db.storedBytes(id));
    const std::string question =
        "Delete what this PC stores for " + a->label + " (" + toUtf8(size) + ")?\n\n" +
        (a->kind == "server" ? "The mail stays on your Kivo server and the mail server. "
                             : "The mail stays on the mail server. ") +
        (a->active ? "It downloads again as you use it."
                   : "It stays empty until you switch the mailbox back on.");
    if (!askOkCancel(hwnd, question, BoxIcon::question, BoxAnswer::cancel)) return;
    db.clearAccountMail(id);
    localSizes[id] = db.storedBytes(id);
    if (curAccount == id) {
        rows.clear();
        clearReader();
        reloadList();
        syncCurrent(true);
    }
    loadCounts(id);
    if (watchers.count(id)) {
        retireWatcher(id);
        startWatchers();
    }
    toast(u"Cleared " + size + u" from this PC", false);
    invalidate();
}

}  // namespace kivo
