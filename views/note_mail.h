#pragma once
// Where a note's mail reference leads on this PC: the mailbox it names, when this PC has it.

#include "app/app.h"
#include "views/mail_ref.h"

namespace kivo {

// A mailbox of this PC (the reference was made here: its "pc" is this PC's number) or the server mailbox
// of that id; the last match of the main window's list. Null when this PC does not have it.
const AccountEntry* mailRefMailbox(App& app, const MailRef& ref);

}  // namespace kivo
