#pragma once
// A store (with its own sealing key) whose Microsoft sign-in talks to the identity endpoints of
// tests/servers, for the sign-in and renewal tests.

#include <stdlib.h>

#include <memory>
#include <string>

#include "core/json.h"
#include "net/ms_signin.h"
#include "net/ms_signin_config.h"
#include "store/store.h"
#include "tests/servers/identity_server.h"
#include "tests/store/store_fixture.h"
#include "tests/support/test_ca.h"

namespace kivo::test {

class MsSignInTest : public StoreTest {
protected:
    MsSignInTest() {
        TestCa::get().trust();
        identity = std::make_unique<IdentityServer>();
        setenv("KIVO_MS_AUTHORITY", identity->authority().c_str(), 1);
        unsetenv("KIVO_MS_CLIENT_ID");
        store->setSetting("ms.client_id", identity->options().clientId);
    }
    ~MsSignInTest() override { unsetenv("KIVO_MS_AUTHORITY"); }

    // A blob as a sign-in would have stored it, for tokens the identity server issued.
    std::string blobFor(const IssuedTokens& tokens, const std::string& email, int64_t exp) {
        Json blob = Json::object();
        blob.set("p", "ms");
        blob.set("client", identity->options().clientId);
        blob.set("refresh", tokens.refresh);
        blob.set("access", tokens.access);
        blob.set("exp", exp);
        blob.set("email", email);
        return std::string(kOAuthBlobPrefix) + blob.dump();
    }

    // A saved Microsoft mailbox whose blob ends at `exp`.
    Account microsoftAccount(const std::string& email, int64_t exp) {
        Account a;
        a.label = email;
        a.email = email;
        a.imapHost = "outlook.office365.com";
        a.smtpHost = "smtp.office365.com";
        a.username = email;
        a.password = blobFor(identity->issueTokens(email), email, exp);
        a.id = store->saveAccount(a);
        return a;
    }

    std::string storedPassword(int64_t id) { return store->account(id)->password; }

    std::unique_ptr<IdentityServer> identity;
};

}  // namespace kivo::test
