#pragma once
// Mailboxes of this PC whose servers refuse at once (port 1 of this machine): a window over them shows what
// the store holds and fetches or sends nothing.

#include <cstdint>
#include <string>

#include "core/account.h"
#include "store/store.h"

namespace kivo::test {

// Not stored yet; IMAP and SMTP on 127.0.0.1:1, signed in as `email`.
inline Account offlineMailbox(const std::string& label, const std::string& email,
                              const std::string& password = "secret") {
    Account a;
    a.label = label;
    a.email = a.username = email;
    a.imapHost = a.smtpHost = "127.0.0.1";
    a.imapPort = a.smtpPort = 1;
    a.password = password;
    return a;
}

// A stored mailbox ("Home", me@example.test) with one unread message cached, uid 9 of INBOX (UIDVALIDITY 7),
// "Tickets for Saturday" from Ann Lee, its body in HTML; the mailbox's id.
inline int64_t cachedMessage(Store& store) {
    const int64_t id = store.saveAccount(offlineMailbox("Home", "me@example.test"));
    Folder inbox;
    inbox.name = inbox.display = "INBOX";
    inbox.delim = "/";
    store.saveFolders(id, {inbox});
    MsgHead head;
    head.uid = 9;
    head.subject = "Tickets for Saturday";
    head.from = {{"Ann Lee", "ann@example.org"}};
    head.to = {{"Me", "me@example.test"}};
    head.date = 1710235230;
    store.saveHeads(id, "INBOX", {head});
    FolderState state;
    state.uidvalidity = 7;
    state.messages = state.exists = state.unseen = 1;
    store.saveFolderState(id, "INBOX", state);
    store.saveBody(id, "INBOX", 7, 9,
                   "From: Ann Lee <ann@example.org>\r\nTo: Me <me@example.test>\r\nSubject: Tickets for "
                   "Saturday\r\nDate: Tue, 12 Mar 2024 10:20:30 +0100\r\nMessage-ID: <t9@example.org>\r\n"
                   "Content-Type: text/html; charset=utf-8\r\n\r\n<h2>Two seats, row F</h2><p>See you at "
                   "<b>8 pm</b>.</p>\r\n");
    return id;
}

}  // namespace kivo::test
