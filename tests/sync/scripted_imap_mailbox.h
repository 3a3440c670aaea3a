#pragma once
// An IMAP mailbox on a scripted server, for the answers Dovecot won't give: the sign-in every such script
// opens with, and the mailbox of the user "ann" (password "pw") on it, without TLS.
//
//   std::vector<test::PeerStep> script = test::scriptedSignIn();
//   script.push_back(peer::readUntil("A0004 SELECT \"Box\"\r\n"));
//   ...
//   test::ScriptedPeer server(script);
//   Account account = test::scriptedMailbox(*store, server.port());

#include <string>
#include <vector>

#include "core/account.h"
#include "store/store.h"
#include "tests/servers/scripted_peer.h"

namespace kivo::test {

// Greeting, capabilities, LOGIN and capabilities again: tags A0001 to A0003; the Session's next command is
// A0004.
inline std::vector<PeerStep> scriptedSignIn() {
    return {
        peer::send("* OK ready\r\n"),
        peer::readUntil("A0001 CAPABILITY\r\n"),
        peer::send("* CAPABILITY IMAP4rev1\r\nA0001 OK\r\n"),
        peer::readUntil("A0002 LOGIN \"ann\" \"pw\"\r\n"),
        peer::send("A0002 OK\r\n"),
        peer::readUntil("A0003 CAPABILITY\r\n"),
        peer::send("* CAPABILITY IMAP4rev1\r\nA0003 OK\r\n"),
    };
}

// Saved in the store, with its id set.
inline Account scriptedMailbox(Store& store, int port) {
    Account account;
    account.email = account.username = "ann";
    account.password = "pw";
    account.imapHost = "127.0.0.1";
    account.imapPort = port;
    account.imapSecurity = kSecurityNone;
    account.id = store.saveAccount(account);
    return *store.account(account.id);
}

}  // namespace kivo::test
