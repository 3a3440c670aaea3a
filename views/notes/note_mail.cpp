// Notes and mail: a note made from a message (named by its mail reference), the way back from a note to
// its message (asking the Kivo server where a server mailbox's message lies now), and unlinking.

#include "views/notes/note_mail.h"

#include <exception>
#include <memory>

#include "calendar/cal_env.h"
#include "core/error.h"
#include "core/text.h"
#include "core/utf8.h"
#include "net/server_link.h"
#include "platform/ui_thread.h"
#include "store/store.h"
#include "sync/account_lanes.h"
#include "sync/message.h"
#include "sync/session.h"
#include "ui/wide_text.h"

namespace kivo {

namespace {

// The longest title a note made from mail takes from the subject, in UTF-8 bytes.
constexpr size_t kMailTitleBytes = 300;
// How long the server may take to say where a message is now.
constexpr int kFindMailTimeoutSec = 30;

}  // namespace

// The mailbox kind is looked up from the id at the time of the call. An account that is not found
// takes the same branch as a local one: its id is stored with this PC's number.
std::string mailReferenceJson(App& app, int64_t accountId, const std::string& folder, uint64_t uid,
                              const Message& m) {
    MailRef ref;
    const AccountEntry* entry = app.findAccount(accountId);
    if (entry && entry->account.kind == "server") {
        ref.acct = entry->account.remoteId;
    } else {
        ref.acct = accountId;
        ref.pc = calendarPcId(app.db);
    }
    ref.folder = folder;
    ref.uid = uid;
    ref.uv = static_cast<int64_t>(m.uidvalidity);
    ref.msgid = trim(m.messageId);
    ref.subject = m.subject;
    ref.from = mailRefSender(m.from);
    ref.date = m.date;
    return mailRefJson(ref);
}

std::string mailTitle(const std::string& subject) {
    return std::string(cutUtf8(subject, kMailTitleBytes));
}

// The kind is tested along with the id because local ids and remoteIds are separate number ranges:
// local account 5 and server mailbox 5 can both be in the list, and pc decides which one is meant.
const AccountEntry* mailRefMailbox(App& app, const MailRef& ref) {
    const AccountEntry* found = nullptr;
    if (ref.pc != 0) {
        if (ref.pc != calendarPcId(app.db)) return nullptr;
        for (const AccountEntry& e : app.accounts)
            if (e.account.id == ref.acct && e.account.kind != "server") found = &e;
    } else if (ref.acct != 0) {
        for (const AccountEntry& e : app.accounts)
            if (e.account.kind == "server" && e.account.remoteId == ref.acct) found = &e;
    }
    return found;
}

// Both a local mailbox and a failed load give nothing, and openNoteMail then skips the server
// question.
std::optional<ServerLink> serverLinkFor(App& app, const Account& mailbox) {
    if (mailbox.kind != "server") return std::nullopt;
    try {
        return loadServerLink(app.db);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Returns right after starting the worker; the result comes only through found. Failures arrive
// there too, as a MailPlace with error set, so the callback must check that before taking the
// place as confirmed.
void findServerMail(App& app, const ServerLink& link, const MailRef& ref,
                    std::function<void(const MailPlace&)> found) {
    app.toast(u"Finding the email\u2026", false);
    auto shared = std::make_shared<const ServerLink>(link);
    const WindowHandle w = app.hwnd;
    app.workers.start([&app, w, shared, ref, found = std::move(found)](const std::atomic<bool>&) {
        // Starts as the place asked about, so a reply lacking folder or uid changes just what it
        // does name.
        MailPlace place{ref.folder, ref.uid, {}, false};
        try {
            Json args = Json::object();
            args.set("account", Json(ref.acct));
            args.set("folder", Json(ref.folder));
            args.set("uid", Json(static_cast<int64_t>(ref.uid)));
            args.set("uv", Json(ref.uv));
            args.set("msgid", Json(ref.msgid));
            const Json reply = shared->call("note_find_mail", args, kFindMailTimeoutSec);
            place.folder = reply.get("folder").asString(ref.folder);
            const int64_t uid = reply.get("uid").asInt(static_cast<int64_t>(ref.uid));
            if (uid > 0) place.uid = static_cast<uint64_t>(uid);
        } catch (const LinkError& e) {
            // Only a LinkError can mark the failure as transient; other exceptions count as
            // lasting, which makes openNoteMail stop with a toast.
            place = {ref.folder, ref.uid, e.what(), e.transient};
        } catch (const std::exception& e) {
            place = {ref.folder, ref.uid, e.what(), false};
        }
        // Posted because found changes the window's views, which belong to the UI thread.
        postToUi(w, [&app, found, place] {
            if (!app.locked) found(place);
        });
    });
}

// The removed text suits only a reference with a pc; callers word it for what they open.
const AccountEntry* mailRefMailboxOrTell(App& app, const MailRef& ref, const char16_t* removed) {
    const AccountEntry* entry = mailRefMailbox(app, ref);
    if (!entry) app.toast(ref.pc != 0 ? removed : u"That email is in a mailbox this PC doesn't have", true);
    return entry;
}

void App::noteFromMail(int64_t accountId, const std::string& folder, uint64_t uid, const Message& m) {
    noteFromMail(accountId, folder, uid, &m);
}

void App::noteFromMail(int64_t accountId, const std::string& folder, uint64_t uid, const Message* message) {
    if (!findAccount(accountId)) return;
    // The callback captures the ids and folder by value, and mailReferenceJson finds the account
    // again when the note is made.
    withMailMessage(accountId, folder, uid, message, [this, accountId, folder, uid](const Message& m) {
        Note note;
        note.title = mailTitle(m.subject);
        note.mail = mailReferenceJson(*this, accountId, folder, uid, m);
        if (!notesOpen) openNotes(-1);
        addNote(std::move(note), true);
    });
}

// The note is fetched after the save and the mailbox resolved before any view changes, so a
// missing note, unreadable reference or absent mailbox leaves the notes view open.
void App::openNoteMail() {
    saveNoteNow();
    const Note* note = currentNote();
    if (!note) return;
    const std::optional<MailRef> ref = parseMailRef(note->mail);
    if (!ref) return;
    const AccountEntry* entry =
        mailRefMailboxOrTell(*this, *ref, u"That email is in a mailbox that isn't on this PC any more");
    if (!entry) return;
    const int64_t accountId = entry->account.id;
    const std::optional<ServerLink> link = serverLinkFor(*this, entry->account);
    if (!link) {
        closeNotes();
        selectFolder(accountId, ref->folder, false);
        openMessage(ref->uid);
        return;
    }
    const int64_t noteId = note->id;
    // The callback owns a copy of the reference, against which the answer is compared: folder "A",
    // uid 7 answered as "B", uid 12 rewrites the note, while an identical answer saves nothing.
    findServerMail(*this, *link, *ref, [this, ref = *ref, accountId, noteId](const MailPlace& place) {
        if (!place.error.empty() && !place.transient) {
            toast(toWide(place.error), true);
            return;
        }
        if (place.error.empty() && (place.folder != ref.folder || place.uid != ref.uid)) {
            // The message moved: the note names its new place from now on.
            try {
                for (Note& n : noteList) {
                    // A note no longer in the list is passed over, yet the message still opens
                    // below.
                    if (n.id != noteId) continue;
                    std::optional<MailRef> now = parseMailRef(n.mail);
                    if (!now) break;
                    now->folder = place.folder;
                    now->uid = place.uid;
                    n.mail = mailRefJson(*now);
                    db.saveNote(n);
                    // Follows the store write, so a saveNote that throws starts no sync.
                    kickBookSync();
                }
            } catch (const std::exception&) {
                // The note keeps its old reference; the server is asked again next time.
            }
        }
        closeNotes();
        selectFolder(accountId, place.folder, false);
        openMessage(place.uid);
    });
}

// Drops only the reference; title and body stay. A note not stored yet whose title and body are
// blank then counts as an empty draft, which autosaveNote does not store.
void App::unlinkNoteMail() {
    Note* note = currentNote();
    if (!note) return;
    note->mail.clear();
    noteDirty = true;
    saveNoteNow();
}

}  // namespace kivo
