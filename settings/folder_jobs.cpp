// Managing a mailbox's folders from the sidebar: creating, renaming, deleting, emptying and marking read.
// Each asks first (the name prompt or a message box), changes what the window shows where it can at once,
// then runs the real work on the mailbox's main lane as a folder job, whose outcome comes back to the UI
// thread as one text: empty on success, the error otherwise. A create or rename whose prompt was closed
// meanwhile only reports with a toast: it closes nothing the user has open by then.

#include <memory>

#include "app/app.h"
#include "core/text.h"
#include "platform/message_box.h"
#include "platform/ui_thread.h"
#include "settings/folder_questions.h"
#include "store/store.h"
#include "sync/account_lanes.h"
#include "sync/session.h"
#include "ui/wide_text.h"

namespace kivo {

namespace {

constexpr const char16_t* kBusyAnswer = u"\u2026";

// The folder's hierarchy delimiter as listed, "/" when it is not listed or has none.
std::string delimiterOf(const AccountEntry* e, const std::string& folder) {
    if (e)
        for (const Folder& f : e->folders)
            if (f.name == folder && !f.delim.empty()) return f.delim;
    return "/";
}

bool atOrBelow(const std::string& name, const std::string& folder, const std::string& delim) {
    return name == folder || name.starts_with(folder + delim);
}

bool confirmed(WindowHandle owner, const std::string& text) {
    MessageBoxRequest ask;
    ask.owner = owner;
    ask.caption = "Kivo";
    ask.text = text;
    ask.icon = BoxIcon::warning;
    ask.buttons = BoxButtons::okCancel;
    ask.defaultAnswer = BoxAnswer::cancel;
    return messageBox(ask) == BoxAnswer::ok;
}

// The end of a create or rename started by the prompt opened at `generation`: false when it failed (the error
// is in the prompt, or a toast beginning with `failed` once the prompt has gone).
bool promptJobDone(App& app, int generation, const std::u16string& error, const std::u16string& failed) {
    // Only the prompt that started the job (still open) hears of it; after it was closed, a toast says it.
    const bool promptOpen = app.sheetGen.load() == generation && app.sheet == kSheetPrompt;
    if (promptOpen) app.promptBusy = false;
    if (!error.empty()) {
        if (promptOpen)
            app.promptError = error;
        else
            app.toast(failed + u": " + error, true);
        app.invalidate();
        return false;
    }
    if (promptOpen) app.closeSheet();
    return true;
}

}  // namespace

void App::folderJob(int64_t id, std::function<void(Session&)> work,
                    std::function<void(const std::u16string& error)> done) {
    AccountLanes* lane = nullptr;
    try {
        lane = &laneFor(id);
    } catch (const std::exception& e) {
        done(toWide(e.what()));
        return;
    }
    const WindowHandle w = hwnd;
    auto finish = std::make_shared<std::function<void(const std::u16string&)>>(std::move(done));
    lane->post(
        [w, work = std::move(work), finish](Session& s) {
            work(s);
            postToUi(w, [finish] { (*finish)(u""); });
        },
        [w, finish](const std::string& error) {
            // A job its stopping lane dropped reports nothing.
            if (error == kCancelledText) return;
            postToUi(w, [finish, error] { (*finish)(toWide(error)); });
        });
}

void App::reloadFolders(int64_t id) {
    if (AccountEntry* e = findAccount(id)) {
        e->setFolders(db.folders(id), db.folderRoles(e->account));
        loadCounts(id);
    }
    invalidate();
}

void App::createFolderUi(int64_t id, const std::string& parent) {
    const std::u16string title = parent.empty() ? u"New folder" : u"New folder in " + folderLabel(id, parent);
    openPrompt(title, u"Folder name", u"", u"Create", [this, id, parent](const std::string& name) {
        promptBusy = true;
        const int generation = sheetGen.load();
        folderJob(
            id, [parent, name](Session& s) { s.createFolder(parent, name); },
            [this, id, parent, name, generation](const std::u16string& error) {
                if (!promptJobDone(*this, generation, error, u"Couldn't create " + toWide(name))) return;
                if (AccountEntry* e = findAccount(id))
                    if (parent.empty() || folderRole(id, parent) != "inbox") e->moreFolders = true;
                reloadFolders(id);
                toast(u"Folder " + toWide(name) + u" created", false);
            });
        return std::u16string(kBusyAnswer);
    });
}

void App::renameFolderUi(int64_t id, const std::string& folder) {
    const std::u16string label = folderLabel(id, folder);
    const std::string delim = delimiterOf(findAccount(id), folder);
    openPrompt(u"Rename " + label, u"New name", label, u"Rename",
               [this, id, folder, delim](const std::string& name) {
                   promptBusy = true;
                   const int generation = sheetGen.load();
                   auto renamed = std::make_shared<std::string>();
                   folderJob(
                       id, [folder, name, renamed](Session& s) { *renamed = s.renameFolder(folder, name); },
                       [this, id, folder, delim, name, renamed, generation](const std::u16string& error) {
                           if (!promptJobDone(*this, generation, error,
                                              u"Couldn't rename " + folderLabel(id, folder)))
                               return;
                           reloadFolders(id);
                           // The folder on show, or one below it, stays on show under its new name.
                           if (id == curAccount && atOrBelow(curFolder, folder, delim)) {
                               const std::string shown = *renamed + curFolder.substr(folder.size());
                               curFolder.clear();
                               selectFolder(id, shown, false);
                           }
                           toast(u"Renamed to " + toWide(name), false);
                       });
                   return std::u16string(kBusyAnswer);
               });
}

void App::deleteFolderUi(int64_t id, const std::string& folder) {
    const AccountEntry* e = findAccount(id);
    const std::u16string label = folderLabel(id, folder);
    int64_t messages = 0;
    if (e)
        if (auto count = e->counts.find(folder); count != e->counts.end()) messages = count->second.messages;
    const std::string delim = delimiterOf(e, folder);
    const int64_t rules = db.countRulesIntoFolder(id, folder, delim);
    bool hasSubfolders = false;
    if (e)
        for (const Folder& f : e->folders)
            if (f.name.starts_with(folder + delim)) hasSubfolders = true;
    if (!confirmed(hwnd, deleteFolderQuestion(toUtf8(label), hasSubfolders, messages, rules))) return;
    if (id == curAccount && atOrBelow(curFolder, folder, delim)) selectFolder(id, "INBOX", false);
    toast(u"Deleting " + label + u"\u2026", false);
    folderJob(
        id, [folder](Session& s) { s.deleteFolder(folder); },
        [this, id, label](const std::u16string& error) {
            reloadFolders(id);
            if (!error.empty())
                toast(u"Couldn't delete " + label + u": " + error, true);
            else
                toast(u"Folder " + label + u" deleted", false);
        });
}

void App::emptyFolderUi(int64_t id, const std::string& folder) {
    const AccountEntry* e = findAccount(id);
    const std::u16string label = folderLabel(id, folder);
    int64_t messages = 0;
    if (e)
        if (auto count = e->counts.find(folder); count != e->counts.end()) messages = count->second.messages;
    if (!confirmed(hwnd, emptyFolderQuestion(toUtf8(label), messages))) return;
    if (id == curAccount && folder == curFolder) {
        rows.clear();
        tickedUids.clear();
        curUid = 0;
        clearReader();
    }
    auto deleted = std::make_shared<int64_t>(0);
    folderJob(
        id, [folder, deleted](Session& s) { *deleted = s.emptyFolder(folder); },
        [this, id, folder, label, deleted](const std::u16string& error) {
            reloadFolders(id);
            if (id == curAccount && folder == curFolder) reloadList();
            if (!error.empty())
                toast(u"Couldn't empty " + label + u": " + error, true);
            else
                toast(label + u" emptied (" + toWide(std::to_string(*deleted)) + u")", false);
        });
}

void App::markFolderRead(int64_t id, const std::string& folder) {
    if (id == curAccount && folder == curFolder)
        for (MsgHead& row : rows) row.seen = true;
    forEachReader([&](ReaderState& r, Surface& window) {
        if (r.accountId != id || r.folder != folder) return;
        r.head.seen = true;
        window.invalidate();
    });
    db.markFolderSeen(id, folder);
    if (AccountEntry* e = findAccount(id)) e->counts[folder].unseen = 0;
    updateUnreadBadge();
    invalidate();
    folderJob(
        id, [folder](Session& s) { s.markFolderRead(folder); },
        [this, id, folder](const std::u16string& error) {
            if (error.empty()) return;
            toast(u"Couldn't mark them read: " + error, true);
            folderChanged(id, folder);
        });
}

}  // namespace kivo
