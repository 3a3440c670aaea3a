#pragma once
// This PC linked to the Kivo server double, and the server's mailboxes as this PC keeps them.

#include <cstdint>
#include <string>

#include "core/account.h"
#include "net/server_link.h"
#include "store/store.h"
#include "tests/servers/kivo_server.h"
#include "tests/support/test_ca.h"

namespace kivo::test {

// The stored link to that server, with a key it issued.
inline void linkTo(Store& store, KivoServer& server) {
    saveServerLink(store, {server.url(), server.issueKey("test PC")});
}

// A mailbox of the server (its id there `remoteId`) on this PC; not stored yet.
inline Account serverMailbox(const std::string& label, const std::string& email, int64_t remoteId) {
    Account a;
    a.label = label;
    a.email = a.username = email;
    a.kind = "server";
    a.remoteId = remoteId;
    return a;
}

// This PC linked to `server` (its test CA trusted), and the server's first mailbox ("Work") as this PC keeps
// it; not stored yet.
inline Account linkServerMailbox(Store& store, KivoServer& server) {
    TestCa::get().trust();
    linkTo(store, server);
    return serverMailbox("Work", "alice@example.test", KivoServer::kMailbox);
}

}  // namespace kivo::test
