// Notes and mail: a note made from a message (named by its mail reference), the way back from a note to
// its message (asking the Kivo server where a server mailbox's message lies now), and unlinking.

#include "views/note_mail.h"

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

// What a note made from a message keeps of it.
struct MailFacts {
    std::string subject;
    std::vector<Address> from;
    int64_t date = 0;
    // The message's uidvalidity, held signed as MailRef and its JSON hold it.
    int64_t uv = 0;
    // Trimmed when it comes from a loaded message; empty when only a list row supplied the facts.
    std::string msgid;
};

// Touches the notes view, so noteFromMail calls it on the UI thread, either directly or through
// postToUi. A server mailbox is named by its remoteId and pc stays 0; any other by its local id
// plus this PC's number, the split mailRefMailbox later reads back.
void makeMailNote(App& app, const Account& account, const std::string& folder, uint64_t uid,
                  const MailFacts& facts) {
    MailRef ref;
    if (account.kind == "server") {
        ref.acct = account.remoteId;
    } else {
        ref.acct = account.id;
        ref.pc = calendarPcId(app.db);
    }
    ref.folder = folder;
    ref.uid = uid;
    ref.uv = facts.uv;
    ref.msgid = facts.msgid;
    ref.subject = facts.subject;
    ref.from = mailRefSender(facts.from);
    ref.date = facts.date;
    Note note;
    // Cut on a character boundary: 299 ASCII bytes followed by a two-byte character give a title
    // of 299 bytes, not 300. The reference keeps the whole subject.
    note.title = std::string(cutUtf8(facts.subject, kMailTitleBytes));
    note.mail = mailRefJson(ref);
    if (!app.notesOpen) app.openNotes(-1);
    app.addNote(std::move(note), true);
}

MailFacts factsOf(const Message& m) {
    return {m.subject, m.from, m.date, static_cast<int64_t>(m.uidvalidity), trim(m.messageId)};
}

}  // namespace

// A non-zero pc is compared before any local id, since ids repeat between PCs: acct 3 with pc 71
// finds local account 3 on PC 71 and nothing on PC 72. With both numbers 0, as parsed from an
// object without them, no mailbox is searched for.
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

// A link that cannot be loaded counts as no link, so openNoteMail falls back to the place the
// reference holds.
std::optional<ServerLink> serverLinkFor(App& app, const Account& mailbox) {
    if (mailbox.kind != "server") return std::nullopt;
    try {
        return loadServerLink(app.db);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void findServerMail(App& app, const ServerLink& link, const MailRef& ref,
                    std::function<void(const MailPlace&)> found) {
    app.toast(u"Finding the email\u2026", false);
    // The worker shares ownership of this copy, so the caller's link may go away as soon as the
    // call returns.
    auto shared = std::make_shared<const ServerLink>(link);
    const WindowHandle w = app.hwnd;
    app.workers.start([&app, w, shared, ref, found = std::move(found)](const std::atomic<bool>&) {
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
            // A missing, zero or negative uid in the reply leaves the one asked about.
            if (uid > 0) place.uid = static_cast<uint64_t>(uid);
        } catch (const LinkError& e) {
            // The whole place is set again because the failure may come after the reply's folder
            // was already stored.
            place = {ref.folder, ref.uid, e.what(), e.transient};
        } catch (const std::exception& e) {
            place = {ref.folder, ref.uid, e.what(), false};
        }
        // The lock is tested when the answer is delivered, not when the question was sent; a
        // locked window drops it without calling found.
        postToUi(w, [&app, found, place] {
            if (!app.locked) found(place);
        });
    });
}

const AccountEntry* mailRefMailboxOrTell(App& app, const MailRef& ref, const char16_t* removed) {
    const AccountEntry* entry = mailRefMailbox(app, ref);
    if (!entry) app.toast(ref.pc != 0 ? removed : u"That email is in a mailbox this PC doesn't have", true);
    return entry;
}

void App::noteFromMail(int64_t accountId, const std::string& folder, uint64_t uid, const Message& m) {
    noteFromMail(accountId, folder, uid, &m);
}

void App::noteFromMail(int64_t accountId, const std::string& folder, uint64_t uid, const Message* message) {
    const AccountEntry* entry = findAccount(accountId);
    if (!entry) return;
    // A copy, because the lane's callbacks run after this call has returned and must not rely on
    // the entry in the account list.
    const Account account = entry->account;
    if (message) {
        makeMailNote(*this, account, folder, uid, factsOf(*message));
        return;
    }
    // From a row of the list: the message is read without marking it seen; when it cannot be, the row
    // alone makes the note.
    MailFacts row;
    for (const MsgHead& h : rows) {
        if (h.uid != uid) continue;
        row.subject = h.subject;
        row.from = h.from;
        row.date = h.date;
    }
    // The folder's stored uidvalidity completes the row's facts; msgid stays empty on this path.
    row.uv = static_cast<int64_t>(db.folderState(accountId, folder).uidvalidity);
    AccountLanes* lanes = nullptr;
    try {
        lanes = &laneFor(accountId);
    } catch (const std::exception& e) {
        toast(toWide(e.what()), true);
        return;
    }
    const WindowHandle w = hwnd;
    // The first callback loads the message on the lane and takes its facts there, so only those
    // travel to the UI thread. The second is the failure path: it ignores the error text and makes
    // the note from the row copied beforehand, so a failed read still gives a note.
    lanes->post(
        [this, w, account, folder, uid](Session& s) {
            Message m = s.loadMessage(folder, uid, false);
            postToUi(w, [this, account, folder, uid, facts = factsOf(m)] {
                makeMailNote(*this, account, folder, uid, facts);
            });
        },
        [this, w, account, folder, uid, row](const std::string&) {
            postToUi(w,
                     [this, account, folder, uid, row] { makeMailNote(*this, account, folder, uid, row); });
        });
}

// Saves pending edits before reading the reference. Without a link the stored place is opened at
// once; with one, the rest waits for the server's answer. A lasting error leaves the notes open
// under a toast, while a transient one still opens the old place and leaves the reference alone.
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
    // The id is kept rather than the pointer, as the list may change before the answer arrives.
    const int64_t noteId = note->id;
    findServerMail(*this, *link, *ref, [this, ref = *ref, accountId, noteId](const MailPlace& place) {
        if (!place.error.empty() && !place.transient) {
            toast(toWide(place.error), true);
            return;
        }
        if (place.error.empty() && (place.folder != ref.folder || place.uid != ref.uid)) {
            // The message moved: the note names its new place from now on.
            try {
                for (Note& n : noteList) {
                    if (n.id != noteId) continue;
                    // Parsed afresh from the note as it is now, so the other members keep their
                    // present values and a note unlinked in the meantime is not linked again.
                    std::optional<MailRef> now = parseMailRef(n.mail);
                    if (!now) break;
                    now->folder = place.folder;
                    now->uid = place.uid;
                    n.mail = mailRefJson(*now);
                    db.saveNote(n);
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

void App::unlinkNoteMail() {
    Note* note = currentNote();
    if (!note) return;
    note->mail.clear();
    // Marks the cleared reference as an unsaved change before the save is asked for.
    noteDirty = true;
    saveNoteNow();
}

}  // namespace kivo
