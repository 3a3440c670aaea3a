#pragma once
// The mail reference of a note, a task or an event: made from a message, and where it leads on this PC (the
// mailbox it names, when this PC has it, and where the Kivo server says a server mailbox's message is now).

#include <functional>
#include <optional>
#include <string>

#include "app/app.h"
#include "net/server_link.h"
#include "views/notes/mail_ref.h"

namespace kivo {

// Where a message was found: the place asked about when the server could not tell (then `error` says why
// and `transient` whether it may pass by itself).
struct MailPlace {
    std::string folder;
    uint64_t uid = 0;
    std::string error;
    bool transient = false;
};

// The link to ask about a message of a server mailbox; none for a mailbox of this PC, or when this PC is
// not linked (then the message is looked for where the reference says).
std::optional<ServerLink> serverLinkFor(App& app, const Account& mailbox);

// Asks the server ("note_find_mail", on a worker thread of the window, after the toast "Finding the
// email…") where the message of `ref` is now; `found` runs on the UI thread with the answer, unless the
// window is locked by then.
void findServerMail(App& app, const ServerLink& link, const MailRef& ref,
                    std::function<void(const MailPlace&)> found);

// The reference to the message at `folder` and `uid` of the mailbox `accountId` (the rest is read from the
// message): by the server's mailbox id for a server mailbox, else by the local id and this PC's number.
std::string mailReferenceJson(App& app, int64_t accountId, const std::string& folder, uint64_t uid,
                              const Message& m);
// The title of a note or task made from a message: its subject, cut to 300 bytes on a character boundary.
std::string mailTitle(const std::string& subject);

// A mailbox of this PC (the reference was made here: its "pc" is this PC's number) or the server mailbox
// of that id; the last match of the main window's list. Null when this PC does not have it.
const AccountEntry* mailRefMailbox(App& app, const MailRef& ref);
// The same, or null after the warning toast `removed` (the reference names a mailbox of this PC that is not
// here) or "That email is in a mailbox this PC doesn't have" (a server mailbox, or no mailbox at all).
const AccountEntry* mailRefMailboxOrTell(App& app, const MailRef& ref, const char16_t* removed);

}  // namespace kivo
