// The main window's life: construction, window creation, the PIN gate's hand-over to the unlocked state,
// locking, quitting, closing to the tray, destruction, and the child windows it owns.

#include "app/app.h"
#include "platform/tray_icon.h"
#include "sync/book_sync_thread.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <thread>

#include "app/theme_presets.h"
#include "core/activity_log.h"
#include "core/text.h"
#include "platform/mail_files.h"
#include "platform/message_box.h"
#include "platform/ui_thread.h"
#include "store/store.h"
#include "sync/account_lanes.h"
#include "ui/dates.h"

namespace kivo {

namespace {

// Asks the window to close as if the user had, once the current message has been handled.
void postClose(WindowHandle w) {
    postToUi(w, [w] {
        WindowMessage m;
        m.code = MsgCode::close;
        deliverMessage(w, m);
    });
}

}  // namespace

PixelRect firstStartRect(const PixelRect& work) {
    int workWidth = work.right - work.left, workHeight = work.bottom - work.top;
    int width = workWidth * 8 / 10, height = workHeight * 85 / 100;
    int left = work.left + (workWidth - width) / 2, top = work.top + (workHeight - height) / 2;
    return {left, top, left + width, top + height};
}

App::App(Store& store) : Surface(static_cast<SurfaceOwner&>(*this)), db(store), pinLock(store) {
    themes = themePresets();
    reader = &paneReader;
}

App::~App() {
    // The sheets' requests give up first: none may reach the window or the store after this.
    workers.stopAll();
    suggestionWorkers.stopAll();
    // Child windows first: their destructors destroy their windows, which then no longer report back.
    windows.clear();
    // The pane's view draws through this window's canvas: it goes before the window.
    paneReader.clear();
    // The watchers and the mailboxes' lanes, which all wind down together, and everything retired before
    // are joined: nothing of theirs may run once the store closes. Both synchronisation threads are
    // stopped here too (the contacts and notes one when it exists).
    stopWatchers();
    stopBookSync();
    stopCalSync();
    retireAllLanes();
    retired.joinAll();
    removeTrayIcon();
}

bool App::create(bool show) {
    // Copies of opened attachments older than a day go, on a thread of their own that nothing waits for;
    // it is handed the folder, so it reads nothing that could change or go while it runs.
    std::thread([folder = mailTempFolderPath()] { cleanTempFiles(folder); }).detach();
    if (!createWindow("Kivo", 0, 0, 1440, 900, false)) return false;
    if (restorePlacement("ui_window", 0, show)) {
        if (show) bringToFront();
    } else {
        placeOnFirstStart(show);
    }
    addTrayIcon();
    return true;
}

void App::placeOnFirstStart(bool show) {
    applyWindowPlacement(hwnd, ShowState::normal, firstStartRect(primaryWorkArea()), show);
    if (show) bringToFront();
}

void App::onCreate() {
    // The date library's data and the zone rules load beside the window's start, not in the first list
    // that shows a date.
    prepareDateLabels();
    if (!Canvas::fontsReady()) Canvas::loadBuiltinFonts();
    loadLayout();
    std::string themeId = db.getSetting("ui_theme", "dark");
    auto preset = std::find_if(themes.begin(), themes.end(), [&](const Theme& t) { return t.id == themeId; });
    themeIndex = preset == themes.end() ? 0 : static_cast<int>(preset - themes.begin());
    for (EditField* f : {&pinField, &pinAgainField}) {
        f->password = true;
        f->digitsOnly = true;
    }
    searchField.hint = u"Search\u2026";
    pinField.hint = u"PIN";
    pinAgainField.hint = u"Again";
    choosingPin = !pinLock.hasPin();
    if (!choosingPin && pinLock.remembered()) {
        // Opens unlocked right after creation, as the loop's first piece of work.
        postToUi(hwnd, [this] {
            if (locked) afterUnlock();
        });
        return;
    }
    if (pinLock.lockedOut()) pinMessage = kLockedOutText;
    focusPinField();
}

void App::focusPinField() {
    if (isWindowVisible(hwnd)) {
        focusField(&pinField);
        return;
    }
    // A window started for the tray must not come up for this: the field holds the focus for when it shows,
    // and its caret starts blinking then (a hidden window's caret would only wake the program).
    focusedField = &pinField;
    focusedArea = nullptr;
    caretOn = true;
}

void App::afterUnlock() {
    locked = false;
    choosingPin = false;
    pinMessage.clear();
    pinField.setText({});
    pinAgainField.setText({});
    focusField(nullptr);
    loadAccounts();
    startWatchers();
    // Both synchronisation threads start with a run at once (the contacts and notes one only when linked).
    reloadServerLink();
    startBookSync();
    startCalSync();
    setWindowTimer(hwnd, kReminderTimer, kReminderEveryMs);
    restoreCurrentFolder();
    // Suggestions are ready by the time a compose window asks.
    refreshSuggestions();
    // Without any mailbox the mailbox form opens; with mailboxes but none shown, Settings.
    if (accounts.empty()) {
        if (db.accounts().empty())
            openAccountForm(0);
        else
            openSettings(0);
    }
    // The view that was open comes back.
    restoreView();
    // The notes view's first opening finds its list read.
    if (!notesOpen && noteList.empty()) notesAhead.start(db);
    showChildrenHiddenByLock();
    showTrayLock();
    invalidate();
}

void App::restoreCurrentFolder() {
    // "ui_cur" is the mailbox id, "|" and the folder name, which may itself hold "|".
    const std::string cur = db.getSetting("ui_cur", "");
    const size_t bar = cur.find('|');
    uint64_t id = 0;
    if (bar != std::string::npos && parseUint(std::string_view(cur).substr(0, bar), id) && id != 0 &&
        id <= static_cast<uint64_t>(INT64_MAX) && findAccount(static_cast<int64_t>(id))) {
        selectFolder(static_cast<int64_t>(id), cur.substr(bar + 1), false);
    } else if (!accounts.empty()) {
        selectFolder(accounts.front().account.id, "INBOX", false);
    }
}

void App::showChildrenHiddenByLock() {
    for (ChildWindow& child : windows)
        if (child.kind == ChildKind::compose && child.window->hwnd) showWindow(child.window->hwnd);
}

void App::lock() {
    // Nothing typed into a note is lost to the PIN screen.
    saveNoteNow();
    focusArea(nullptr);
    pinLock.forget();
    for (ChildWindow& child : windows) {
        if (!child.window->hwnd) continue;
        if (child.kind == ChildKind::compose)
            child.window->hide();
        else
            postClose(child.window->hwnd);
    }
    stopWatchers();
    // Both synchronisation threads stop; a server call under way is cut short, so the PIN screen never
    // waits for the network.
    stopBookSync();
    stopCalSync();
    // Each mailbox's lanes stop at once (a network call under way is cut short, queued jobs dropped, a send
    // or draft save finishes) and end on threads of their own: the PIN screen never waits for them.
    retireAllLanes();
    clearReader();
    rows.clear();
    accounts.clear();
    closeSheet();
    // The console closes with the rest, and stops asking the server for its log.
    if (consoleOpen) toggleConsole();
    locked = true;
    choosingPin = !pinLock.hasPin();
    showTrayLock();
    updateUnreadBadge();
    focusPinField();
    invalidate();
}

void App::quit() {
    // An address book editing a contact keeps it as its own closing does: saved, or, when the save is
    // refused, a question whose Cancel keeps the program open.
    if (!quitting)
        for (ChildWindow& child : windows)
            if (child.kind == ChildKind::book && !child.window->onClose()) return;
    std::vector<ChildWindow*> unsaved;
    for (ChildWindow& child : windows)
        if (child.kind == ChildKind::compose && child.isDirty && child.isDirty()) unsaved.push_back(&child);
    auto leave = [this] {
        quitting = true;
        if (hwnd) destroyNativeWindow(hwnd);
    };
    if (unsaved.empty() || quitting) {
        leave();
        return;
    }
    std::string count = std::to_string(unsaved.size());
    MessageBoxRequest ask;
    ask.owner = hwnd;
    ask.caption = "Kivo";
    ask.text = count + (unsaved.size() == 1 ? " message is" : " messages are") +
               " still being written.\n\nSave as draft before quitting?";
    ask.icon = BoxIcon::question;
    ask.buttons = BoxButtons::yesNoCancel;
    ask.defaultAnswer = BoxAnswer::yes;
    BoxAnswer answer = messageBox(ask);
    if (answer == BoxAnswer::cancel) return;
    if (answer == BoxAnswer::no) {
        leave();
        return;
    }
    // The program ends once the last save has finished, whether each succeeded or not.
    auto left = std::make_shared<size_t>(unsaved.size());
    auto oneDone = [left, leave] {
        if (--*left == 0) leave();
    };
    for (ChildWindow* child : unsaved) {
        if (child->saveDraft)
            child->saveDraft(oneDone);
        else
            oneDone();
    }
}

void App::endSession() {
    quitting = true;
    quit();
}

void App::showMain() {
    bringToFront();
}

bool App::onClose() {
    // Without a tray icon to come back from, closing quits.
    if (!optTray || quitting || !trayAdded)
        quit();
    else
        hide();
    return false;
}

void App::onDestroy() {
    saveNoteNow();
    savePlacement("ui_window");
    saveLayout();
    keepReminderWindow();
    removeTrayIcon();
    quitUiLoop();
}

void App::noteActivity() {
    if (!locked) pinLock.touch();
}

void App::showShortcuts() {
    showMain();
    if (locked) return;
    // F1 over the keyboard-shortcut sheet closes it.
    if (sheet == kSheetShortcuts) {
        closeSheet();
        invalidate();
        return;
    }
    sheet = kSheetShortcuts;
    shortcutsScroll = 0;
    focusField(nullptr);
    invalidate();
}

std::intptr_t App::handleMessage(WindowMessage& m) {
    if (m.code == MsgCode::activate && !locked) {
        try {
            pinLock.touch();
        } catch (const std::exception& e) {
            logEvent("error", "this PC", std::string("Recording the PIN's use failed: ") + e.what());
        }
    }
    const std::intptr_t result = Surface::handleMessage(m);
    // Whatever the message did to the events (saved one, took in an invitation) gets a look soon; before
    // the first look there is nothing to bring forward, as it scans anyway. The calendar's synchronisation,
    // asleep for want of work, may have some now.
    if (remindersScanned != 0 && db.eventsVersion() != remindersVersion) lookForRemindersSoon();
    if (calSync) calSync->kickIfEventsChanged();
    return result;
}

Surface* App::adoptWindow(ChildWindow child) {
    windows.push_back(std::move(child));
    return windows.back().window.get();
}

void App::windowClosed(Surface* window) {
    // The window is still handling its own destruction: it goes once that has returned.
    postToUi(hwnd, [this, window] {
        auto gone = std::find_if(windows.begin(), windows.end(),
                                 [window](const ChildWindow& c) { return c.window.get() == window; });
        if (gone != windows.end()) windows.erase(gone);
    });
}

void App::postForForm(int generation, std::function<void()> work) {
    postToUi(hwnd, [this, generation, work = std::move(work)] {
        if (sheetGen.load() == generation) work();
    });
}

}  // namespace kivo
