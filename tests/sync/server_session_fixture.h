#pragma once
// A store with a server mailbox (remote id KivoServer::kMailbox) on a PC linked to the Kivo server double.

#include <memory>

#include "net/server_link.h"
#include "sync/session.h"
#include "tests/servers/kivo_server.h"
#include "tests/store/store_fixture.h"
#include "tests/support/test_ca.h"

namespace kivo::test {

class ServerSessionTest : public StoreTest {
protected:
    ServerSessionTest() {
        TestCa::get().trust();
        saveServerLink(*store, {server.url(), server.issueKey("test PC")});
        account.label = "Work";
        account.email = "alice@example.test";
        account.kind = "server";
        account.remoteId = KivoServer::kMailbox;
        account.id = store->saveAccount(account);
    }

    // A session as a lane makes it; no call waits longer than a second.
    std::unique_ptr<Session> session() {
        auto made = std::make_unique<Session>(*store, account);
        made->callTimeLimitSec = 1;
        return made;
    }

    KivoServer server;
    Account account;
};

}  // namespace kivo::test
