#pragma once
// "Another client" of the test IMAP server: a connection of the test's own that fills a folder (many
// messages in one APPEND command (MULTIAPPEND), for tests and benchmarks that need large folders in a
// moment) and reads what a client under test changed. Header-only: its users link the IMAP client.

#include <memory>
#include <string>
#include <vector>

#include "core/text.h"
#include "net/imap.h"
#include "sync/head_parsing.h"

namespace kivo::test {

// "Another client": a connection of the test's own to the IMAP listener, signed in as the user.
inline std::unique_ptr<Imap> otherClient(const std::string& host, int port, const std::string& user,
                                         const std::string& password) {
    auto imap = std::make_unique<Imap>(host, port, kSecurityStartTls, 30, false);
    imap->login(user, password);
    return imap;
}

// Appends one raw message to the folder.
inline void appendRaw(Imap& imap, const std::string& folder, const std::string& raw) {
    imap.command({{"APPEND ", false}, imapString(folder), {" ", false}, {raw, true}}, true);
}

// Whether the message carries \Seen on the server.
inline bool seenOnServer(Imap& imap, const std::string& folder, uint64_t uid) {
    imap.select(folder, true, true);
    auto items = imap.fetch(std::to_string(uid), "(UID FLAGS)", true);
    for (const ImapValue& flag : fetchItem(items[uid], "FLAGS").items)
        if (iequals(flag.text, "\\Seen")) return true;
    return false;
}

// A short plain-text message from sender@example.org (or `from`) with this subject.
inline std::string shortMessage(const std::string& subject, const std::string& to = "reader@example.test",
                                const std::string& from = "Sender <sender@example.org>") {
    return "From: " + from + "\r\nTo: " + to + "\r\nSubject: " + subject +
           "\r\nDate: Tue, 12 Mar 2024 10:20:30 +0100\r\n\r\nText of " + subject + ".\r\n";
}

// A small message of its own for each number: subject "Message <n>", a sender of 97, a Message-ID.
inline std::string numberedMessage(int n) {
    const std::string id = std::to_string(n);
    return "From: Sender " + std::to_string(n % 97) + " <s" + std::to_string(n % 97) +
           "@example.org>\r\nTo: Reader <reader@example.test>\r\nSubject: Message " + id +
           "\r\nDate: Tue, 12 Mar 2024 10:20:30 +0100\r\nMessage-ID: <m" + id +
           "@example.org>\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nBody of " +
           id + ".\r\n";
}

// Appends `count` numbered messages (first number `first`) to the folder, `flags` (such as "\Seen") on
// each, 500 to a command.
inline void appendNumbered(Imap& imap, const std::string& folder, int count, const std::string& flags = {},
                           int first = 1) {
    for (int done = 0; done < count;) {
        std::vector<ImapArg> pieces = {{"APPEND ", false}, imapString(folder)};
        for (int i = 0; i < 500 && done < count; ++i, ++done) {
            pieces.push_back({" (" + flags + ") ", false});
            pieces.push_back({numberedMessage(first + done), true});
        }
        imap.command(pieces, true);
    }
}

}  // namespace kivo::test
