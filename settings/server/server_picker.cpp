// The server mailbox picker: which of the linked Kivo server's mailboxes this PC uses. A ticked one becomes
// a mailbox of kind "server" here; this PC's own mailbox of the same address is switched off (not deleted)
// and its signature and rules are offered to the server; an unticked one is removed from this PC after a
// question. A server without mailboxes is offered this PC's mailboxes instead
// (settings/server/move_to_server.cpp).

#include <algorithm>
#include <exception>
#include <utility>

#include "app/app.h"
#include "core/error.h"
#include "core/text.h"
#include "net/ms_signin.h"
#include "platform/message_box.h"
#include "platform/ui_thread.h"
#include "store/store.h"
#include "sync/mail_rules.h"
#include "sync/session.h"
#include "ui/color_blend.h"
#include "ui/parse_color.h"
#include "ui/sheet_frame.h"
#include "ui/wide_text.h"

namespace kivo {

namespace {

// Time limits handed to the server calls, in seconds. Both calls run on worker threads, so a slow
// server doesn't hold up the window.
constexpr int kBootstrapSec = 30;
constexpr int kSignatureSec = 40;

// Offers a local mailbox's signature and rules to its server copy: the signature only when the server's
// is empty, the rules only when the server has none. Failures end that mailbox's part silently.
void copyToServer(Store& store, int64_t serverId, int64_t localId) {
    // Both mailboxes are read by id here because this runs on a worker after the sheet has closed;
    // if either is gone by then, there is nothing to copy.
    std::optional<Account> server = store.account(serverId), local = store.account(localId);
    if (!server || !local) return;
    // One try covers both parts, so a signature call that fails also skips the rules.
    try {
        Session session(store, *server);
        // A signature of nothing but blanks is not worth a call.
        if (!trim(local->signature).empty()) {
            Json args = Json::object();
            args.set("signature", local->signature);
            args.set("onlyIfEmpty", true);
            Json answer = session.serverCall("account_signature", args, kSignatureSec);
            // The mailbox is read again because the call may have taken many seconds and the
            // mailbox may have been removed meanwhile. An answer without a signature leaves the
            // stored one as it is.
            if (std::optional<Account> now = store.account(serverId))
                store.setAccountSignature(serverId, answer.get("signature").asString(now->signature));
        }
        const std::vector<Rule> rules = store.rules(localId);
        if (!rules.empty() && accountRules(store, *server).empty()) {
            for (Rule rule : rules) {
                // The loop variable is a copy, so the local mailbox keeps its own rule. The local
                // id is cleared because it means nothing for the server mailbox the copy now
                // belongs to.
                rule.id = 0;
                rule.accountId = serverId;
                saveAccountRule(store, *server, rule);
            }
        }
    } catch (const std::exception&) {
        // What was copied stays; nothing is said.
    }
}

}  // namespace

// The mailboxes that can be offered for moving up: set up on this PC itself, switched on, and with
// a stored password. One that is switched off or has no password is left out.
std::vector<Account> App::movableAccounts() {
    std::vector<Account> out;
    for (Account& a : db.accounts())
        if (a.kind != "server" && a.active && !a.password.empty()) out.push_back(std::move(a));
    return out;
}

// Shows the sheet at once in its loading state, then asks for the list on a worker and fills the
// rows back on the UI thread. Without a link the link form opens instead. `freshLink` is kept for
// applyPicker, which then also marks this PC's book, notes and calendar for upload.
void App::openPicker(bool freshLink) {
    if (!linked()) {
        openLinkForm();
        return;
    }
    pickerFreshLink = freshLink;
    sheet = kSheetPicker;
    // Each opening takes a new number, by which a late answer is told apart from the current one.
    pickerGeneration = ++sheetGen;
    pickerLoading = true;
    pickerStatus = u"Asking the server for its mailboxes\u2026";
    pickerRows.clear();
    pickerMovable.clear();
    focusField(nullptr);
    invalidate();
    const int generation = pickerGeneration;
    // The worker uses only its own captured copies and locals; App's members are changed in the
    // function posted back to the UI thread. Holding the shared link keeps it alive even if App
    // replaces its own during the call.
    workers.start([this, window = hwnd, link = serverLink, generation](const std::atomic<bool>&) {
        Json accounts;
        std::string error;
        bool unlinked = false;
        try {
            accounts = link->call("bootstrap", Json::object(), kBootstrapSec).get("accounts");
        } catch (const LinkError& e) {
            // This failure is caught separately because it alone carries the flag saying that the
            // server has unlinked this PC.
            error = e.what();
            unlinked = e.unlinked;
        } catch (const std::exception& e) {
            error = e.what();
        }
        postToUi(window, [this, generation, link, accounts, error, unlinked] {
            // Over a link since changed, neither the list nor an "unlinked" concerns this PC's link.
            if (!isLinkInUse(link)) return;
            // Noted even if the sheet has been closed, since it concerns the link and not this
            // opening of the picker.
            if (unlinked) serverUnlinked = true;
            // If the sheet was opened as number 7, closed and opened again as 8, the answer to 7
            // stops here and can't fill or end the loading of 8.
            if (sheet != kSheetPicker || pickerGeneration != generation) return;
            pickerLoading = false;
            if (!error.empty()) {
                // The rows stay empty after a failure, which keeps Save switched off and makes
                // drawPicker show this text in the danger colour.
                pickerStatus = toWide(error);
            } else {
                pickerStatus.clear();
                fillPickerRows(accounts);
            }
            invalidate();
        });
    });
}

// Turns the server's list into rows and ties each to what this PC already has: a server mailbox by
// its remote id, a local one by its address, ignoring case. An id of 0 in either field means no
// match.
void App::fillPickerRows(const Json& list) {
    pickerRows.clear();
    const std::vector<Account> stored = db.accounts();
    bool anyInUse = false;
    for (const Json& item : list.items()) {
        PickerRow row;
        row.id = item.get("id").asInt(0);
        row.label = item.get("label").asString("");
        row.email = item.get("email").asString("");
        row.displayName = item.get("display_name").asString("");
        row.signature = item.get("signature").asString("");
        // A missing colour becomes red here, but one sent empty stays empty: applyPicker then
        // keeps the colour of a mailbox already here and gives red to a new one.
        row.color = item.has("color") ? item.get("color").asString("") : "#ff3b2b";
        for (const Account& a : stored) {
            if (a.kind == "server" && a.remoteId == row.id) row.serverAccountId = a.id;
            // Switched-off mailboxes match too, so a copy replaced earlier is still recognised. If
            // several share the address, the last one stored is taken.
            if (a.kind != "server" && iequals(a.email, row.email)) row.localId = a.id;
        }
        anyInUse |= row.serverAccountId != 0;
        pickerRows.push_back(std::move(row));
    }
    // A PC that uses some server mailboxes starts with exactly those; one that uses none with all.
    if (anyInUse)
        for (PickerRow& row : pickerRows) row.ticked = row.serverAccountId != 0;
    // A server without mailboxes is offered this PC's instead (read here, not at every paint).
    pickerMovable = pickerRows.empty() ? movableAccounts() : std::vector<Account>{};
}

// Changes the tick alone; nothing is stored until applyPicker. The index comes from the clicked
// area, and one outside the current rows is ignored.
void App::togglePickerRow(int index) {
    if (index >= 0 && index < static_cast<int>(pickerRows.size()))
        pickerRows[index].ticked = !pickerRows[index].ticked;
}

// Makes the stored mailboxes match the ticks. A ticked row already here is refreshed, a ticked one
// not here is added, an unticked one that is here is removed, and an unticked one not here is left
// alone. The question comes before the first change, and the slow copying to the server goes to a
// worker at the end.
void App::applyPicker() {
    if (pickerLoading || pickerRows.empty()) return;
    // Unticking deletes a mailbox's mail on this PC: asked first.
    std::string leaving;
    int leavingCount = 0;
    for (const PickerRow& row : pickerRows) {
        // Unticking a mailbox this PC doesn't use loses nothing, so it is not asked about.
        if (row.ticked || !row.serverAccountId) continue;
        leaving += "\n  \u2022 " + (row.email.empty() ? row.label : row.email);
        ++leavingCount;
    }
    // A refusal returns with nothing stored, the sheet still open and the ticks as they were.
    if (leavingCount > 0 &&
        !askOkCancel(hwnd,
                     "Remove " + std::to_string(leavingCount) +
                         (leavingCount == 1 ? " server mailbox" : " server mailboxes") +
                         " from this PC?\n\nTheir mail stored on this PC is deleted; nothing changes on the "
                         "server." +
                         leaving,
                     BoxIcon::question, BoxAnswer::cancel))
        return;

    int added = 0, removed = 0;
    std::vector<std::pair<int64_t, int64_t>> copies;  // (server mailbox, local mailbox)
    for (const PickerRow& row : pickerRows) {
        if (row.ticked && row.serverAccountId) {
            // Starts from the stored mailbox so that settings the list doesn't carry survive;
            // label, name and signature are overwritten with the server's.
            if (std::optional<Account> a = db.account(row.serverAccountId)) {
                a->label = row.label.empty() ? row.email : row.label;
                a->name = row.displayName;
                if (!row.color.empty()) a->color = row.color;
                a->signature = row.signature;
                db.saveAccount(*a);
            }
        } else if (row.ticked) {
            Account a;
            a.label = row.label.empty() ? row.email : row.label;
            a.email = a.username = row.email;
            a.name = row.displayName;
            a.color = row.color.empty() ? "#ff3b2b" : row.color;
            a.signature = row.signature;
            a.kind = "server";
            a.remoteId = row.id;
            a.active = true;
            // The id given by the store is needed below to pair the new mailbox with the local one
            // it replaces.
            const int64_t id = db.saveAccount(a);
            ++added;
            // The local copy is kept but switched off, so the same address isn't fetched twice.
            // With new mailbox 9 replacing local mailbox 3, the pair queued is (9, 3), in the
            // order copyToServer takes them.
            if (row.localId) {
                if (std::optional<Account> local = db.account(row.localId)) {
                    local->active = false;
                    db.saveAccount(*local);
                    retireWatcher(local->id);
                    copies.emplace_back(id, local->id);
                }
            }
        } else if (row.serverAccountId) {
            // Background work for the mailbox is retired before its data is deleted, so that it
            // isn't left working on a mailbox that no longer exists.
            retireWatcher(row.serverAccountId);
            retireLanes(row.serverAccountId);
            db.deleteAccount(row.serverAccountId);
            if (curAccount == row.serverAccountId) clearSelection();
            ++removed;
        }
    }
    // These marks have to be set before kickBookSync below, so that the synchronisation it starts
    // finds them.
    if (pickerFreshLink) {
        // The first synchronisation takes this PC's book, notes and calendar up to the server.
        db.markContactsDirty();
        db.markNotesDirty();
        db.markEventsDirty();
    }
    closeSheet();
    // The mailbox being shown may be a local one that was just switched off, which the removal
    // branch above doesn't cover.
    if (curAccount != 0) {
        std::optional<Account> current = db.account(curAccount);
        if (!current || !current->active) clearSelection();
    }
    // The list in memory is reloaded first, because the selection below takes its first entry from
    // `accounts`.
    loadAccounts();
    startWatchers();
    startBookSync();
    kickBookSync();
    if (curAccount == 0 && !accounts.empty()) selectFolder(accounts.front().account.id, "INBOX", false);
    // Two added and one removed gives "2 mailboxes now come from the server · 1 removed from this
    // PC"; with none added, the text starts with "Saved" instead.
    std::u16string said = added > 0 ? toWide(std::to_string(added)) +
                                          (added == 1 ? u" mailbox now comes" : u" mailboxes now come") +
                                          u" from the server"
                                    : u"Saved";
    if (removed > 0) said += u"  \u00b7  " + toWide(std::to_string(removed)) + u" removed from this PC";
    toast(said, false);
    if (!copies.empty()) {
        // The pairs are captured by value because this function has returned by the time they are
        // used, while the store is captured by reference and must outlive the worker. The accounts
        // are loaded again afterwards because copyToServer may have stored a new signature.
        workers.start([this, window = hwnd, &store = db, copies](const std::atomic<bool>&) {
            for (const auto& [serverId, localId] : copies) copyToServer(store, serverId, localId);
            postToUi(window, [this] {
                loadAccounts();
                invalidate();
            });
        });
    }
    invalidate();
}

// Has to agree with the row steps in drawPicker, 44 for an offered mailbox and 58 for a server
// one. Three offered mailboxes give 44 * 3 + 300 = 432. Two server rows give 58 * 2 + 236 = 352,
// and one row gives 294, which is also the height used for none, leaving room for the status text.
float App::pickerSheetHeight() {
    if (pickerRows.empty() && !pickerLoading && !pickerMovable.empty())
        return 44.0f * static_cast<float>(pickerMovable.size()) + 300;
    return pickerRows.size() >= 2 ? 58.0f * static_cast<float>(pickerRows.size()) + 236 : 294;
}

// Draws one of two sheets in the same frame: the offer to move this PC's mailboxes up, or the list
// with ticks. Clickable areas are registered while drawing, so a button that is drawn without one
// can't be clicked.
void App::drawPicker(Rect r) {
    const Theme& t = theme();
    const float x = r.x, y = r.y, w = r.width, h = r.height, top = y + 62;
    // The same condition as in pickerSheetHeight; if the two differed, the content would be laid
    // out in a sheet sized for the other view.
    const bool offer = pickerRows.empty() && !pickerLoading && !pickerMovable.empty();
    // The link can go away while the sheet is open; the title then ends without an address.
    const std::u16string server = serverLink ? addressLabel(serverLink->url) : std::u16string();
    drawSheetFrame(
        *this, r, {.title = (offer ? u"Set up " : u"Mailboxes from ") + server, .closeKind = kHotPickerBack});
    const FontSpec buttonFont = t.capsButtons ? headFont(12.5f, 600, true) : bodyFont(14.5f, 600);

    if (offer) {
        canvas.drawText(u"This server has no mailboxes yet.", {x + 28, top - 4, w - 56, 22},
                        bodyFont(15, 700), t[Role::text], kAlignLeft, true, true, false);
        canvas.drawText(
            u"Move this PC to the server: its mailboxes and their passwords, rules, contacts, "
            u"notes, calendar, tasks and settings go up, so there's nothing to type on the web. "
            u"From then on these mailboxes come from the server, like any linked one; mail "
            u"already downloaded here stays.",
            {x + 28, top + 24, w - 56, 60}, bodyFont(13.5f, 400), t[Role::dim], kAlignLeft, false, false,
            true);
        float ly = top + 100;
        for (const Account& a : pickerMovable) {
            canvas.fillRect({x + 32, ly + 8, 3, 24}, parseColor(a.color));
            canvas.drawText(toWide(a.label.empty() ? a.email : a.label), {x + 46, ly + 2, w - 86, 20},
                            bodyFont(14, 600), t[Role::text], kAlignLeft, true, true, false);
            canvas.drawText(toWide(a.email + "  \u00b7  " + a.imapHost), {x + 46, ly + 21, w - 86, 18},
                            bodyFont(12, 400), t[Role::muted], kAlignLeft, true, true, false);
            ly += 44;
        }
        if (!pickerStatus.empty())
            canvas.drawText(pickerStatus, {x + 28, ly + 4, w - 56, 36}, bodyFont(13, 400),
                            movingToServer ? t[Role::dim] : t[Role::danger], kAlignLeft, false, false, true);
        const std::u16string label = movingToServer ? u"Moving\u2026" : u"Move this PC to the server";
        // The width follows the label, with 20 on either side, and the button is placed from the
        // right edge, so that edge stays put when the label changes to "Moving…".
        const float bw = canvas.measureText(label, buttonFont) + 40;
        const Rect move{x + w - 28 - bw, y + h - 62, bw, 40};
        const Color accent =
            isHot(move) && !movingToServer ? mix(t[Role::accent], t[Role::accentDark]) : t[Role::accent];
        canvas.fillRound(move, t.smallRadius, movingToServer ? withAlpha(accent, 0.5f) : accent);
        canvas.drawText(label, move, buttonFont, t[Role::onAccent], kAlignCentre, true, true, false);
        // While a move is running the button is drawn faded and takes no clicks, so a second move
        // can't be started from it.
        if (!movingToServer)
            addHot(move, kHotMoveToServer).tooltip =
                u"Copies everything up; the PC then uses the server for these mailboxes";
        // Shares its action with the sheet's close control: it leaves the picker without applying
        // anything.
        const Rect justLink{move.x - 130, move.y, 120, 40};
        canvas.strokeRound(justLink, t.smallRadius, t[Role::panelBorder], 1);
        canvas.drawText(u"Just link", justLink, buttonFont, t[Role::dim], kAlignCentre, true, true, false);
        if (!movingToServer)
            addHot(justLink, kHotPickerBack).tooltip =
                u"Stay linked (notes, contacts and calendar sync); keep these mailboxes on this PC";
        return;
    }

    canvas.drawText(
        u"Ticked mailboxes come from the server. If one is also set up on this PC, this PC's copy "
        u"is switched off (not deleted) \u2014 untick it here later to use this PC's copy again.",
        {x + 28, top, w - 56, 40}, bodyFont(13.5f, 400), t[Role::dim], kAlignLeft, false, false, true);
    if (pickerRows.empty()) {
        // Three cases share this place: still loading and a list that came back empty are drawn
        // muted, while a status left after loading has ended is a failure and is drawn in the
        // danger colour.
        const bool failed = !pickerLoading && !pickerStatus.empty();
        canvas.drawText(pickerStatus.empty() ? u"The server has no mailboxes set up yet." : pickerStatus,
                        {x + 28, top + 54, w - 56, 40}, bodyFont(13.5f, 400),
                        failed ? t[Role::danger] : t[Role::muted], kAlignLeft, false, false, true);
    }
    float ry = top + 54;
    // Each step of 58 is a box of 54 and a gap of 4.
    for (size_t i = 0; i < pickerRows.size(); ++i, ry += 58) {
        const PickerRow& row = pickerRows[i];
        const Rect box{x + 28, ry, w - 56, 54};
        if (isHot(box)) canvas.fillRound(box, t.smallRadius, t[Role::hover]);
        checkBox({x + 40, ry + 17, 20, 20}, row.ticked, false, t[Role::panelBorder], t[Role::accent]);
        canvas.fillRect({x + 72, ry + 10, 3, 34}, parseColor(row.color));
        canvas.drawText(toWide(row.label), {x + 86, ry + 7, w - 126, 20}, bodyFont(14.5f, 600), t[Role::text],
                        kAlignLeft, true, true, false);
        std::u16string note;
        Color noteColor = t[Role::muted];
        // The note tells what Save would do to this row, from its tick and its two matches. A
        // ticked row with no local copy, or an unticked one not in use here, gets none.
        if (row.ticked && row.localId && row.serverAccountId) {
            note = u"  \u00b7  this PC's copy stays off";
        } else if (row.ticked && row.localId) {
            note = u"  \u00b7  replaces this PC's copy";
            noteColor = t[Role::accent];
        } else if (!row.ticked && row.serverAccountId) {
            note = u"  \u00b7  will be removed from this PC";
            noteColor = t[Role::danger];
        }
        canvas.drawText(toWide(row.email) + note, {x + 86, ry + 28, w - 126, 18}, bodyFont(12.5f, 400),
                        noteColor, kAlignLeft, true, true, false);
        // The whole row is the click area, and its index is what togglePickerRow uses to find the
        // row.
        addHot(box, kHotPickerRow).index = static_cast<int>(i);
    }
    if (!pickerRows.empty() && !pickerStatus.empty())
        canvas.drawText(pickerStatus, {x + 28, ry + 4, w - 56, 36}, bodyFont(13, 400),
                        pickerLoading ? t[Role::dim] : t[Role::danger], kAlignLeft, false, false, true);

    const Rect save{x + w - 148, y + h - 62, 120, 40};
    // Mirrors the check at the start of applyPicker, so Save looks and acts switched off whenever
    // applying would do nothing for lack of a loaded list.
    const bool usable = !pickerLoading && !pickerRows.empty();
    canvas.fillRound(save, t.smallRadius, usable ? t[Role::accent] : withAlpha(t[Role::accent], 0.5f));
    canvas.drawText(u"Save", save, buttonFont, t[Role::onAccent], kAlignCentre, true, true, false);
    if (usable) addHot(save, kHotPickerApply);
    const Rect cancel{save.x - 110, save.y, 100, 40};
    canvas.strokeRound(cancel, t.smallRadius, t[Role::panelBorder], 1);
    canvas.drawText(u"Cancel", cancel, buttonFont, t[Role::dim], kAlignCentre, true, true, false);
    addHot(cancel, kHotPickerBack);
}

}  // namespace kivo
