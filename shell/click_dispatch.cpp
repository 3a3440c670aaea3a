// The main window's click dispatcher: every click on a region the main window registered (and every
// click its keys make up) arrives here and goes to its action. The notes, calendar and tasks views claim
// their own kinds first. Also here: the actions the dispatcher does itself (ticking rows, the read and
// flag values, removing a mailbox, the options of this PC, starting with the session, copying).

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>

#include "app/app.h"
#include "platform/autostart.h"
#include "platform/message_box.h"
#include "platform/url_launcher.h"
#include "settings/provider_presets.h"
#include "store/store.h"
#include "ui/clipboard_text.h"
#include "ui/reader/reader_state.h"
#include "ui/wide_text.h"

namespace kivo {

// The reading pane registers the reader's own kinds; the main window's names for them must agree.
static_assert(kHotReaderControl == ReaderHot::more && kHotReaderBack == ReaderHot::back &&
              kHotOpenInWindow == ReaderHot::popout && kHotAttachment == ReaderHot::attachment &&
              kHotLoadImages == ReaderHot::loadImages && kHotReaderPerson == ReaderHot::person &&
              kHotReaderAddresses == ReaderHot::addressCount && kHotInviteAnswer == ReaderHot::inviteAnswer &&
              kHotInviteShow == ReaderHot::inviteShow && kHotReply == ReaderHot::reply &&
              kHotReplyAll == ReaderHot::replyAll && kHotForward == ReaderHot::forward);

// The region's kind picks the case, and each case reads only the fields its kind fills in (id,
// key, uid, index or rect). A click made up by a key may carry nothing but a kind, as the one
// sheetKey builds for kHotEventEdit, so a case reached that way can't count on the other fields.
void App::click(const HotRect& hot) {
    // The first view that claims the click ends it here: neither the settings reading nor the
    // redraw at the end of this method happens for it.
    if (notesClick(hot) || calClick(hot) || tasksClick(hot)) return;
    switch (hot.kind) {
        // Sidebar and message list.
        case kHotThemeButton:
            setTheme(themeIndex + 1);
            break;
        case kHotNewMessage:
            composeNew();
            break;
        case kHotMailboxRow:
            for (AccountEntry& e : accounts)
                if (e.account.id == hot.id) e.collapsed = !e.collapsed;
            saveLayout();
            break;
        case kHotFolderRow:
            selectFolder(hot.id, hot.key, true);
            break;
        case kHotMoreFolders:
            for (AccountEntry& e : accounts)
                if (e.account.id == hot.id) e.moreFolders = !e.moreFolders;
            saveLayout();
            break;
        case kHotSettingsButton:
            openSettings(-1);
            break;
        case kHotPaneToggle:
            togglePane();
            break;
        case kHotRefresh:
            // Refreshing is selecting the open folder once more, by the same call as a click on
            // its row.
            selectFolder(curAccount, curFolder, true);
            break;
        case kHotTickAll:
            tickAll();
            break;
        case kHotMessageRow:
            clickMessageRow(hot);
            break;
        case kHotRowTick:
            toggleTick(hot.uid);
            break;
        case kHotSpamButton:
            toggleSpam(curAccount, curFolder, selectedUids());
            break;
        case kHotMoveButton: {
            // The items depend on the folder and the selected messages, so they are built at the
            // click. With none there is no menu; otherwise it opens 4 px under the button.
            std::vector<MenuItem> items = moveItems(curAccount, curFolder, selectedUids());
            if (!items.empty()) openMenu(hot.rect.x, hot.rect.y + hot.rect.height + 4, std::move(items));
            break;
        }
        case kHotDeleteButton:
            doDelete(curAccount, curFolder, selectedUids());
            break;
        case kHotReadButton:
            doFlag(curAccount, curFolder, selectedUids(), "\\Seen", flagClickValue("\\Seen"));
            break;
        case kHotFlagButton:
            doFlag(curAccount, curFolder, selectedUids(), "\\Flagged", flagClickValue("\\Flagged"));
            break;
        // Does nothing itself, but still reaches the redraw at the end.
        case kHotPlainAlt:
            break;
        case kHotNewFolder:
            createFolderUi(hot.id, "");
            break;
        case kHotServerSearch:
            serverSearch();
            break;
        case kHotClearSearch:
            clearSearch();
            break;

        // Reader and views.
        case kHotReply:
            replyToSelected("reply");
            break;
        case kHotReplyAll:
            replyToSelected("all");
            break;
        case kHotForward:
            replyToSelected("forward");
            break;
        case kHotToast:
            toastClicked(hot);
            break;
        case kHotReaderControl:
        case kHotLoadImages:
        case kHotAttachment:
        case kHotReaderPerson:
        case kHotReaderAddresses:
        case kHotInviteAnswer:
        case kHotInviteShow:
            readerClickInPane(hot);
            break;
        case kHotReaderBack:
            listShown = true;
            break;
        case kHotOpenInWindow:
        case kHotOpenInWindowAlt:
            openSelected();
            break;
        case kHotRailLock:
            lock();
            break;
        case kHotRailBook:
            openBook("", "");
            break;
        case kHotRailMail:
            // The mail view is what remains once the other views are closed, so each open one is
            // closed and nothing needs opening.
            if (notesOpen) closeNotes();
            if (calOpen) closeCalendar();
            if (tasksOpen) closeTasks();
            break;

        // Sheets and Settings.
        case kHotCloseSheet:
        case kHotFormCancel:
        case kHotPromptCancel:
            closeSheet();
            break;
        case kHotAddMailbox:
            openAccountForm(0);
            break;
        case kHotEditMailbox:
            openAccountForm(hot.id);
            break;
        case kHotRemoveMailbox:
            removeMailbox(hot.id);
            break;
        case kHotThemeChoice:
            setTheme(hot.index);
            break;
        case kHotOptionTray:
            toggleOption(optTray, "opt_tray");
            break;
        case kHotOptionNotify:
            toggleOption(optNotify, "opt_notify");
            break;
        case kHotOptionRemote:
            toggleOption(optRemote, "opt_remote");
            break;
        case kHotStartWithSession:
            // Success needs no message: the switch shows the autostart reading, which is taken
            // again below while Settings is open. The two failures leave their reason in a toast.
            switch (toggleAutostart()) {
                case AutostartChange::done:
                    break;
                case AutostartChange::failed:
                    toast(u"Couldn't change the autostart entry (" + toWide(autostartPath()) + u")", true);
                    break;
                case AutostartChange::unreadableProgramPath:
                    toast(
                        u"Kivo can't start with Linux from here: the desktop can't read the path of its "
                        u"program file",
                        true);
                    break;
            }
            break;
        case kHotFormSave:
            saveForm();
            break;
        case kHotImapSecurity:
            // Each click moves one step round 1, 2, 0 and back to 1; a value outside these also
            // goes to 1. The SMTP field below goes round the same way.
            formImapSecurity = formImapSecurity == 1 ? 2 : formImapSecurity == 2 ? 0 : 1;
            break;
        case kHotSmtpSecurity:
            formSmtpSecurity = formSmtpSecurity == 1 ? 2 : formSmtpSecurity == 2 ? 0 : 1;
            break;
        case kHotServerSettings:
            formServerOpen = !formServerOpen;
            break;
        case kHotColorSwatch:
            // The index goes straight into kAccountPalette, so one outside it leaves the colour as
            // it was.
            if (hot.index >= 0 && hot.index < static_cast<int>(kAccountPalette.size()))
                formColor = kAccountPalette[hot.index];
            break;
        case kHotMsSwitch:
            msServerDefaults(!formMsMode);
            break;
        case kHotMsSignIn:
            formMsStart();
            break;
        case kHotMsOpenPage:
            openMsSignInPage();
            break;
        case kHotMsCopyCode:
            copyMsCode();
            break;
        case kHotOpenRules:
            closeSheet();
            openRules(0, "", "");
            break;
        case kHotOpenBook:
            closeSheet();
            openBook("", "");
            break;
        case kHotPromptConfirm:
            submitPrompt();
            break;
        case kHotShortcutsRow:
            // The shortcuts take the place of the open sheet, as only one can be open; closing
            // them therefore leads to the main window and not back to Settings.
            sheet = kSheetShortcuts;
            shortcutsScroll = 0;
            break;
        case kHotLocalCopySwitch:
            // The new state is the opposite of what the store holds now, not of what was last
            // painted. A mailbox no longer in the store is left alone.
            if (std::optional<Account> a = db.account(hot.id)) setLocalCopy(hot.id, !a->active);
            break;
        case kHotClearLocalCopy:
            clearLocalCopy(hot.id);
            break;
        case kHotLinkDays:
            // Here the index is the number of days itself, not the chip's position: the 90 d chip
            // stores "90". The value is written before the watchers are woken, so that they don't
            // wake to the old one.
            db.setSetting("link.days", std::to_string(hot.index));
            wakeWatchers();
            break;
        case kHotLinkThisPc:
            openLinkForm();
            break;
        case kHotLinkSubmit:
            submitLink();
            break;
        case kHotLinkBack:
        case kHotPickerBack:
            // closeSheet comes first because it sets the sheet to none; after openSettings it
            // would close the page just opened. Section 4 is the Kivo server tab.
            closeSheet();
            openSettings(4);
            break;
        case kHotChooseServerMailboxes:
            openPicker(false);
            break;
        case kHotUnlink:
            unlinkServer();
            break;
        case kHotPickerRow:
            togglePickerRow(hot.index);
            break;
        case kHotPickerApply:
            applyPicker();
            break;
        case kHotMoveToServer:
            moveToServer();
            break;
        case kHotSettingsTab:
            showSettingsSection(hot.index);
            break;
        case kHotSignOutDevice:
            revokeDevice(hot.index);
            break;
        case kHotReloadDevices:
            loadDevices();
            break;
        case kHotReloadServerCheck:
            loadServerReport();
            break;
        case kHotCopyCheckCommands:
            copyCheckCommands(hot.index);
            break;
        case kHotAboutLink:
            // The About section registers its web address as the region's key.
            if (hot.key.starts_with("https://") && !openUrl(hot.key))
                toast(u"Couldn't open a browser for " + toWide(hot.key), true);
            break;
        case kHotConsoleCopy:
            copyConsole();
            break;
        case kHotConsoleClose:
            toggleConsole();
            break;
        default:
            // Every other kind does nothing.
            break;
    }
    // What Settings shows is read again after each click on it (never at paint).
    if (sheet == kSheetSettings) settingsReadings = readSettings(db);
    // Asks for a redraw after every kind that gets this far, so the cases above can change what is
    // shown without asking themselves.
    invalidate();
}

// Ticks every listed message, or clears the ticks when all of them have one. With two of three
// rows ticked, the first click ticks the third and the next clears them all.
void App::tickAll() {
    // all_of is true for an empty list, so without the check for rows a click on an empty list
    // would count as all ticked and drop the ticks held.
    const bool all = !rows.empty() && std::all_of(rows.begin(), rows.end(), [&](const MsgHead& h) {
        return tickedUids.count(h.uid) > 0;
    });
    if (all) {
        tickedUids.clear();
    } else {
        for (const MsgHead& h : rows) tickedUids.insert(h.uid);
    }
}

void App::toggleTick(uint64_t uid) {
    // erase returns how many it removed: 0 means the message was not ticked, so it is ticked now.
    if (!tickedUids.erase(uid)) tickedUids.insert(uid);
}

// Ctrl is tested before Shift, so with both held only the clicked row changes. Neither opens the
// message; a plain click does, and so does Shift while no message is current.
void App::clickMessageRow(const HotRect& hot) {
    if (ctrlHeld) {
        toggleTick(hot.uid);
        return;
    }
    if (shiftHeld && curUid != 0) {
        auto current =
            std::find_if(rows.begin(), rows.end(), [&](const MsgHead& h) { return h.uid == curUid; });
        // Without the current message in the list (after a search), nothing is ticked.
        if (current == rows.end()) return;
        const int from = static_cast<int>(current - rows.begin());
        // The index was set when the row was painted and the list may be shorter since, so it is
        // held within the rows. The upper bound can't be negative, as the current message was just
        // found in them.
        const int to = std::clamp(hot.index, 0, static_cast<int>(rows.size()) - 1);
        // Both ends are included and either may come first: with the current message at 5 and a
        // click on 2, rows 2 to 5 are ticked. Earlier ticks stay.
        for (int i = std::min(from, to); i <= std::max(from, to); ++i) tickedUids.insert(rows[i].uid);
        return;
    }
    openMessage(hot.uid);
}

// Gives the value a click on the read or flag button sets. Ticked messages may differ among
// themselves, so with any ticked it is true and they all end up alike; a single message has its
// own state reversed.
bool App::flagClickValue(const std::string& flag) {
    if (!tickedUids.empty()) return true;
    const bool seenFlag = flag == "\\Seen";
    auto row = std::find_if(rows.begin(), rows.end(), [&](const MsgHead& h) { return h.uid == curUid; });
    const MsgHead* head = row != rows.end() ? &*row : readerHead();
    // The flag button sets the flag when the message is in neither.
    if (!head) return true;
    // A message already seen gives false and becomes unread; one without the flag gives true and
    // gets it.
    return seenFlag ? !head->seen : !head->flagged;
}

void App::removeMailbox(int64_t id) {
    // A mailbox that is switched off (not in the sidebar) can be removed too: it is found in the store.
    std::optional<Account> a = db.account(id);
    if (!a) return;
    MessageBoxRequest ask;
    ask.owner = hwnd;
    ask.caption = "Kivo";
    ask.text =
        "Remove " + a->email + " from Kivo?\n\nMail stays on the server; only this PC's copy is removed.";
    ask.icon = BoxIcon::question;
    ask.buttons = BoxButtons::okCancel;
    ask.defaultAnswer = BoxAnswer::ok;
    // Any other answer ends it here, before anything has been stopped or deleted.
    if (messageBox(ask) != BoxAnswer::ok) return;
    // The watcher is retired while the mailbox still exists, so that it isn't left working for one
    // the store has deleted.
    retireWatcher(id);
    retireLanes(id);       // its lanes stop first (a network call under way is cut short)
    db.deleteAccount(id);  // its folders, headers, bodies, rules and queued changes go with it
    if (curAccount == id) clearSelection();
    loadAccounts();
    // Only when no mailbox is selected does the first remaining one open at its INBOX. Removing a
    // mailbox other than the current one keeps the selection, and with no mailbox left nothing is
    // selected.
    if (curAccount == 0 && !accounts.empty()) selectFolder(accounts.front().account.id, "INBOX", false);
}

// option refers to the App's own member, so the change holds at once for whatever reads it; the
// store gets the same state as "1" or "0" under key.
void App::toggleOption(bool& option, const char* key) {
    option = !option;
    db.setSetting(key, option ? "1" : "0");
}

}  // namespace kivo
