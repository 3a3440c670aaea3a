#pragma once
// The notes' main window (headless, unlocked) linked to the Kivo server double, with the server's first
// mailbox on this PC ("Work"): for the ways back from a note, a task or an event to a message there.

#include <cstdint>
#include <memory>
#include <string>

#include "store/store.h"
#include "tests/servers/kivo_server.h"
#include "tests/servers/linked_server.h"
#include "tests/views/notes/notes_fixture.h"
#include "views/notes/mail_ref.h"

namespace kivo::test {

class ServerMailboxTest : public NotesTest {
protected:
    ServerMailboxTest() : server(std::make_unique<KivoServer>()) {
        accountId = store().saveAccount(linkServerMailbox(store(), *server));
    }

    // A message "Budget" from Dana with that Message-ID put in the INBOX of the server's mailbox; its uid.
    uint64_t addBudget(const std::string& msgid) {
        return server->addMessage(
            KivoServer::kMailbox, "INBOX",
            "From: Dana <dana@example.test>\r\nSubject: Budget\r\nMessage-ID: " + msgid +
                "\r\nDate: Tue, 12 Mar 2024 10:20:30 +0100\r\n\r\nThe numbers.\r\n");
    }
    // The reference a note, a task or an event keeps to it.
    static MailRef budgetRef(uint64_t uid, const std::string& msgid) {
        MailRef ref;
        ref.acct = KivoServer::kMailbox;
        ref.folder = "INBOX";
        ref.uid = uid;
        ref.uv = 1;
        ref.msgid = msgid;
        ref.subject = "Budget";
        return ref;
    }
    // The message moved to the Archive on the server; its uid there.
    uint64_t archive(uint64_t uid) {
        return server->with([&](KivoModel& m) {
            KivoMailbox& box = m.mailboxes.at(KivoServer::kMailbox);
            m.move(box, *box.folder("INBOX"), *box.folder("Archive"), {uid});
            return box.folder("Archive")->uidnext - 1;
        });
    }

    std::unique_ptr<KivoServer> server;  // reset to stop it
    int64_t accountId = 0;               // the server's mailbox on this PC
};

}  // namespace kivo::test
