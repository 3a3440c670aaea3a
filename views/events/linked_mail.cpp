// The way back from a task or an event to the message it was made from. A message of this PC's mailbox
// opens at once where the reference says; one of a server mailbox opens where the Kivo server says it is
// now (or where the reference says, when the server cannot tell). The server's answer may come late: it
// then never takes the user away from the sheet or view they went on to, but offers the message in a toast.

#include <optional>
#include <tuple>

#include "app/app.h"
#include "views/notes/note_mail.h"

namespace kivo {

namespace {

// What the user sees: the sheet (and which opening of it) and the views.
auto viewState(const App& app) {
    return std::make_tuple(app.sheet, app.sheetGen.load(), app.calOpen, app.tasksOpen, app.notesOpen);
}

// Leaves every sheet and view for the mail view, and opens the message there.
void showLinkedMail(App& app, int64_t accountId, const std::string& folder, uint64_t uid) {
    if (!app.findAccount(accountId)) {
        app.toast(u"That email is in a mailbox this PC doesn't have", true);
        return;
    }
    if (app.sheet != 0) app.closeSheet();
    if (app.tasksOpen) app.closeTasks();
    if (app.calOpen) app.closeCalendar();
    if (app.notesOpen) app.closeNotes();
    app.selectFolder(accountId, folder, false);
    app.openMessage(uid);
}

}  // namespace

void App::openLinkedMail(const std::string& reference) {
    const std::optional<MailRef> ref = parseMailRef(reference);
    if (!ref) return;
    const AccountEntry* entry =
        mailRefMailboxOrTell(*this, *ref, u"That email is in a mailbox that isn't on this PC");
    if (!entry) return;
    const int64_t accountId = entry->account.id;
    const std::optional<ServerLink> link = serverLinkFor(*this, entry->account);
    if (!link) {
        showLinkedMail(*this, accountId, ref->folder, ref->uid);
        return;
    }
    findServerMail(*this, *link, *ref, [this, accountId, asked = viewState(*this)](const MailPlace& place) {
        if (viewState(*this) == asked) {
            showLinkedMail(*this, accountId, place.folder, place.uid);
            return;
        }
        toastWithAction(u"Found the email \u2014 click here to open it", [this, accountId, place] {
            showLinkedMail(*this, accountId, place.folder, place.uid);
        });
    });
}

}  // namespace kivo
