// The main window's keys: the shortcuts it takes itself and the keys that end or leave its text fields.

#include <algorithm>

#include "app/app.h"
#include "platform/keys.h"

namespace kivo {

void App::onKey(int key, bool ctrl, bool shift) {
    // Nothing acts while the PIN screen is up.
    if (locked) return;
    // The server console takes its keys here first (Esc closes it before anything else).
    if (consoleOpen && key == kKeyEscape) {
        toggleConsole();
        return;
    }
    if (sheet != kSheetNone) {
        sheetKey(key, ctrl, shift);
        return;
    }
    if (ctrl && key == 'L') {
        lock();
        return;
    }
    // Shift and a view's letter open the view or leave it, from any view. With Alt the calendar and tasks
    // views take the letter as their own.
    if (shift && !ctrl && !altHeld && (key == 'N' || key == 'C' || key == 'T')) {
        if (key == 'N') {
            if (notesOpen)
                closeNotes();
            else
                openNotes(-1);
        } else if (key == 'C') {
            if (calOpen)
                closeCalendar();
            else
                showCalendarAt(0, -1);
        } else {
            if (tasksOpen)
                closeTasks();
            else
                openTasks();
            swallowChar = true;
        }
        invalidate();
        return;
    }
    if (tasksOpen)
        tasksKey(key, ctrl);
    else if (calOpen)
        calendarKey(key, ctrl);
    else if (notesOpen)
        notesKey(key, ctrl);
    else
        mailKey(key, ctrl, shift);
}

bool App::viewCtrlKey(int key) {
    if (key == 'B') {
        openBook("", "");
    } else if (key == kKeyComma) {
        openSettings(-1);
    } else {
        return false;
    }
    return true;
}

void App::clickKind(int kind) {
    HotRect hot;
    hot.kind = kind;
    click(hot);
}

void App::calendarKey(int key, bool ctrl) {
    if (ctrl) {
        if (!viewCtrlKey(key) && key == 'N') clickKind(kHotNewEvent);
        return;
    }
    switch (key) {
        case kKeyF1:
            showShortcuts();
            swallowChar = true;
            break;
        case 'C':
            clickKind(kHotNewEvent);
            break;
        case 'T':
            clickKind(kHotCalToday);
            break;
        case kKeyLeft:
        case 'K':
        case 'P':
            calStep(-1);
            break;
        case kKeyRight:
        case 'J':
        case 'N':
            calStep(1);
            break;
        case 'M':
            showCalendarAt(0, 0);
            break;
        case 'W':
            showCalendarAt(0, 1);
            break;
        case 'D':
            showCalendarAt(0, 2);
            break;
        case 'A':
            showCalendarAt(0, 3);
            break;
        case kKeyEscape:
            closeCalendar();
            break;
        default:
            break;
    }
}

void App::focusSearch() {
    listShown = true;
    focusField(&searchField);
    searchField.anchor = 0;
    searchField.caret = searchField.text.size();
    swallowChar = true;
    invalidate();
}

const MsgHead* App::currentRow() const {
    const MsgHead* found = nullptr;
    for (const MsgHead& row : rows)
        if (row.uid == curUid) found = &row;
    return found;
}

void App::mailKey(int key, bool ctrl, bool shift) {
    if (ctrl) {
        if (key == 'N') {
            composeNew();
        } else if (key == 'B') {
            openBook("", "");
        } else if (key == 'F') {
            focusSearch();
            if (shift) serverSearch();
        } else if (key == kKeyComma) {
            openSettings(-1);
        } else if (key == 'R') {
            replyToSelected(shift ? "all" : "reply");
        } else if (key == 'A' && shift) {
            for (const MsgHead& row : rows) tickedUids.insert(row.uid);
            invalidate();
        }
        return;
    }
    if (altHeld) {
        // F1 with Alt comes this way; Alt+1 to Alt+9: the inbox of that mailbox of the sidebar.
        if (key == kKeyF1) showShortcuts();
        if (key >= '1' && key <= '9' && static_cast<size_t>(key - '1') < accounts.size()) {
            const AccountEntry& e = accounts[static_cast<size_t>(key - '1')];
            auto inbox = e.roles.find("inbox");
            selectFolder(e.account.id, inbox != e.roles.end() ? inbox->second : "INBOX", false);
        }
        return;
    }
    const MsgHead* row = currentRow();
    const float rowH = listRowHeight();
    const int page = std::max(1, static_cast<int>((listRect.height - 190) / rowH) - 1);
    switch (key) {
        case kKeyEnter:
            openSelected();
            break;
        case kKeyEscape:
            // Back one step: the list in place of an open message, then out of a search, then the ticks.
            if (!listShown) {
                listShown = true;
            } else if (serverResults || !listFilter.empty()) {
                clearSearch();
            } else {
                tickedUids.clear();
            }
            invalidate();
            break;
        case kKeySpace: {
            // The reading pane's message a screen on (Shift: back).
            ReaderState& r = paneReader;
            if (r.message && r.message->uid == r.uid && r.error.empty()) {
                r.scroll = std::max(0.0f, r.scroll + (shift ? -0.85f : 0.85f) * r.viewport.height);
                invalidate();
            }
            break;
        }
        case kKeyPageUp:
        case kKeyPageDown:
            moveListCursor(key == kKeyPageUp ? -page : page);
            break;
        case kKeyHome:
        case kKeyEnd:
            moveListCursor(key == kKeyHome ? -kWholeList : kWholeList);
            break;
        case kKeyUp:
        case 'K':
            moveListCursor(-1);
            break;
        case kKeyDown:
        case 'J':
            moveListCursor(1);
            break;
        case kKeyDelete:
            doDelete(curAccount, curFolder, selectedUids());
            break;
        case '1':
            if (shift) toggleSpam(curAccount, curFolder, selectedUids());
            break;
        case 'A':
            replyToSelected("all");
            break;
        case 'R':
            replyToSelected(shift ? "all" : "reply");
            break;
        case 'F':
            replyToSelected("forward");
            break;
        case 'C':
        case 'N':
            composeNew();
            break;
        case 'I':
            doFlag(curAccount, curFolder, selectedUids(), "\\Seen", true);
            break;
        case 'U':
            doFlag(curAccount, curFolder, selectedUids(), "\\Seen", row ? !row->seen : false);
            break;
        case 'S':
            doFlag(curAccount, curFolder, selectedUids(), "\\Flagged", row ? !row->flagged : true);
            break;
        case 'M': {
            std::vector<uint64_t> uids = selectedUids();
            if (!uids.empty()) openMenu(listRect.x + 60, 120, moveItems(curAccount, curFolder, uids));
            invalidate();
            break;
        }
        case 'P':
            togglePane();
            break;
        case 'X':
            if (curUid != 0) {
                if (!tickedUids.erase(curUid)) tickedUids.insert(curUid);
                invalidate();
            }
            break;
        case kKeyF5:
            if (curAccount != 0) selectFolder(curAccount, curFolder, true);
            break;
        default:
            break;
    }
}

void App::onChar(char16_t ch) {
    if (locked) return;
    if (ch == u'~') {
        toggleConsole();
        return;
    }
    if (sheet != kSheetNone) return;
    // By the character rather than the key, so they work on every keyboard layout ("/" is Shift+7 on a
    // German one). The character itself never reaches the search box: it has been delivered here. The
    // calendar and tasks views take "?" too; the notes view none of them.
    if (ch == u'?' && !notesOpen) {
        showShortcuts();
        return;
    }
    if (tasksOpen || calOpen || notesOpen) return;
    if (ch == u'#') {
        doDelete(curAccount, curFolder, selectedUids());
    } else if (ch == u'/') {
        focusSearch();
        swallowChar = false;
    }
}

void App::onFieldKey(EditField* field, int key) {
    // The open sheet's editors take their keys here first, then each field of the window its own.
    if (sheet == kSheetAccountForm && formField(field)) {
        formFieldKey(field, key);
    } else if (sheet == kSheetPrompt && field == &promptField) {
        promptFieldKey(key);
    } else if (sheet == kSheetLinkForm && (field == &linkAddressField || field == &linkPinField)) {
        linkFieldKey(field, key);
    } else if (sheet == kSheetEventEditor) {
        eventFieldKey(field, key);
    } else if (sheet == kSheetTaskEditor) {
        taskFieldKey(field, key);
    } else if (field == &pinField || field == &pinAgainField) {
        pinFieldKey(field, key);
    } else if (field == &searchField) {
        searchFieldKey(key);
    } else if (field == &noteTitle || field == &noteSearch) {
        noteFieldKey(field, key);
    } else if (field == &quickAdd) {
        quickAddKey(key);
    }
    invalidate();
}

void App::onFieldChanged(EditField* field) {
    if (sheet == kSheetAccountForm && formFields.size() > 2 && field == &formFields[2].edit)
        autofillFromEmail();
    if (field == &pinField || field == &pinAgainField) pinMessage.clear();
    if (field == &promptField) promptError.clear();
    if (sheet == kSheetTaskEditor && (field == &taskEd.date || field == &taskEd.time)) taskWhenEdited();
    if ((field == &linkAddressField || field == &linkPinField) && !linkBusy) linkStatus.clear();
    if (field == &searchField) {
        // Search as you type: the cached rows narrowed from the top; a server search's results give way.
        serverResults = false;
        listFilter = searchField.text;
        listScroll = 0;
        reloadList();
    }
    if (field == &noteTitle) onNoteEdited();
    if (field == &noteSearch) notesScroll = 0;
    invalidate();
}

}  // namespace kivo
