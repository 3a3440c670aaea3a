#pragma once
// A store with a server mailbox (remote id KivoServer::kMailbox) on a PC linked to the Kivo server double.

#include <memory>
#include <string>

#include "core/json.h"
#include "sync/session.h"
#include "tests/servers/kivo_server.h"
#include "tests/servers/linked_server.h"
#include "tests/store/store_fixture.h"
#include "tests/support/test_ca.h"

namespace kivo::test {

// A mailbox's rule as the server keeps it, filing what it matches in Archive.
inline Json serverRule(int64_t id, int64_t accountId, int64_t sort, const std::string& field,
                       const std::string& value, bool markRead) {
    Json rule = Json::object();
    rule.set("id", id);
    rule.set("account_id", accountId);
    rule.set("field", field);
    rule.set("value", value);
    rule.set("folder", "Archive");
    rule.set("mark_read", markRead);
    rule.set("sort", sort);
    return rule;
}

class ServerSessionTest : public StoreTest {
protected:
    ServerSessionTest() : account(linkServerMailbox(*store, server)) {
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
