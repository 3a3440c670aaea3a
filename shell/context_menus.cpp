// The main window's right-click menus: for a mailbox or a folder of the sidebar, a row of the message list
// and a row of the notes list. Each item carries what it acts on, taken when the menu opens. Anywhere else
// the reader's menu opens; nothing opens while a sheet or the PIN screen is up.

#include <algorithm>

#include "app/app.h"
#include "core/note.h"
#include "core/text.h"
#include "ui/clipboard_text.h"
#include "ui/wide_text.h"

namespace kivo {

namespace {

MenuItem title(std::u16string label) {
    MenuItem item;
    item.label = std::move(label);
    item.section = true;
    return item;
}

MenuItem entry(std::u16string label, std::string icon, std::function<void()> action) {
    MenuItem item;
    item.label = std::move(label);
    item.icon = std::move(icon);
    item.action = std::move(action);
    return item;
}

}  // namespace

void App::onRightClick(float x, float y) {
    if (locked || sheet != kSheetNone) return;
    const HotRect* hot = hotAt(x, y);
    const int kind = hot ? hot->kind : -1;
    const bool viewOpen = notesOpen || tasksOpen || calOpen;
    if (kind == kHotMailboxRow || kind == kHotNewFolder) {
        acctMenu(hot->id, x, y);
    } else if (kind == kHotFolderRow) {
        folderMenu(hot->id, hot->key, x, y);
    } else if (kind == kHotMessageRow && !viewOpen) {
        messageMenu(hot->uid, x, y);
    } else if (kind == kHotNoteRow) {
        noteMenu(hot->id, x, y);
    } else {
        Surface::onRightClick(x, y);
    }
}

void App::acctMenu(int64_t id, float x, float y) {
    const AccountEntry* e = findAccount(id);
    if (!e) return;
    std::vector<MenuItem> items;
    items.push_back(title(toWide(e->account.label.empty() ? e->account.email : e->account.label)));
    items.push_back(entry(u"New folder\u2026", "plus", [this, id] { createFolderUi(id, ""); }));
    items.push_back(entry(u"Check for mail", "refresh", [this, id] {
        wakeWatcher(id);
        if (id == curAccount) syncCurrent(false);
    }));
    const auto inboxRole = e->roles.find("inbox");
    const std::string inbox = inboxRole != e->roles.end() ? inboxRole->second : "INBOX";
    if (auto count = e->counts.find(inbox); count != e->counts.end() && count->second.unseen > 0)
        items.push_back(
            entry(u"Mark inbox as read", "mailOpen", [this, id, inbox] { markFolderRead(id, inbox); }));
    items.push_back(entry(u"Rules\u2026", "filter", [this, id] { openRules(id, "", ""); }));
    items.push_back(entry(u"Edit mailbox\u2026", "edit", [this, id] { openAccountForm(id); }));
    openMenu(x, y, std::move(items));
}

void App::folderMenu(int64_t id, const std::string& folder, float x, float y) {
    const AccountEntry* e = findAccount(id);
    if (!e) return;
    const std::string role = folderRole(id, folder);
    const bool inbox = role == "inbox" || iequals(folder, "INBOX");
    int64_t unseen = 0;
    if (auto count = e->counts.find(folder); count != e->counts.end()) unseen = count->second.unseen;
    const std::u16string label = folderLabel(id, folder);

    std::vector<MenuItem> items;
    items.push_back(title(label));
    if (unseen > 0)
        items.push_back(entry(u"Mark all as read (" + toWide(std::to_string(unseen)) + u")", "mailOpen",
                              [this, id, folder] { markFolderRead(id, folder); }));
    items.push_back(
        entry(u"Check for mail", "refresh", [this, id, folder] { selectFolder(id, folder, true); }));
    items.push_back(
        entry(u"New subfolder\u2026", "plus", [this, id, folder] { createFolderUi(id, folder); }));
    if (role == "trash" || role == "spam")
        items.push_back(
            entry(u"Empty " + label + u"\u2026", "sweep", [this, id, folder] { emptyFolderUi(id, folder); }));
    if (role.empty() && !inbox) {
        items.push_back(entry(u"Rename\u2026", "edit", [this, id, folder] { renameFolderUi(id, folder); }));
        items.push_back(
            entry(u"Delete folder\u2026", "trash", [this, id, folder] { deleteFolderUi(id, folder); }));
    }
    openMenu(x, y, std::move(items));
}

void App::messageMenu(uint64_t uid, float x, float y) {
    const int64_t id = curAccount;
    const std::string folder = curFolder;
    bool seen = false, flagged = false;
    for (const MsgHead& row : rows)
        if (row.uid == uid) {
            seen = row.seen;
            flagged = row.flagged;
            break;
        }
    std::vector<MenuItem> items;
    items.push_back(
        entry(u"Open in a new window", "popout", [this, id, folder, uid] { openInWindow(id, folder, uid); }));
    items.push_back(entry(u"New note from email", "note",
                          [this, id, folder, uid] { noteFromMail(id, folder, uid, nullptr); }));
    items.push_back(entry(u"New task from email", "tasks",
                          [this, id, folder, uid] { taskFromMail(id, folder, uid, nullptr, false); }));
    items.push_back(entry(u"New reminder from email", "bell",
                          [this, id, folder, uid] { taskFromMail(id, folder, uid, nullptr, true); }));
    items.push_back(entry(u"New meeting from email", "users",
                          [this, id, folder, uid] { meetingFromMail(id, folder, uid, nullptr); }));
    items.push_back(entry(seen ? u"Mark unread" : u"Mark read", seen ? "mail" : "mailOpen",
                          [this, id, folder, uid, seen] { doFlag(id, folder, {uid}, "\\Seen", !seen); }));
    items.push_back(entry(flagged ? u"Unflag" : u"Flag", "star", [this, id, folder, uid, flagged] {
        doFlag(id, folder, {uid}, "\\Flagged", !flagged);
    }));
    items.push_back(entry(u"Delete", "trash", [this, id, folder, uid] { doDelete(id, folder, {uid}); }));
    openMenu(x, y, std::move(items));
}

void App::noteMenu(int64_t noteId, float x, float y) {
    selectNote(noteId);
    const Note* note = currentNote();
    if (!note) return;
    std::vector<MenuItem> items;
    if (note->trashed == 0) {
        items.push_back(entry(u"Copy the whole note", "copy", [this] {
            const Note* n = currentNote();
            if (!n) return;
            copyText(hwnd, toWide(n->title.empty() ? n->body : n->title + "\n\n" + n->body));
            toast(u"Copied", false);
        }));
        items.push_back(entry(u"Delete (to Trash)", "trash", [this] { trashNote(true); }));
    } else {
        items.push_back(entry(u"Restore", "refresh", [this] { trashNote(false); }));
        items.push_back(entry(u"Delete forever\u2026", "trash", [this] { purgeNote(); }));
    }
    openMenu(x, y, std::move(items));
}

}  // namespace kivo
