#pragma once
// A stand-in for the Microsoft identity platform: the device-code and token endpoints of the OAuth 2.0
// device-code flow and token refresh under "<authority>/oauth2/v2.0/", over https with the test CA, for
// the sign-in tests (point KIVO_MS_AUTHORITY at authority()). It also answers token introspection
// (RFC 7662) over plain http on a port of its own, so Dovecot's oauth2 passdb accepts exactly the access
// tokens this server issued and has not revoked: IMAP and SMTP sign in with XOAUTH2 for real.
//
// It checks what Microsoft checks (the application id, the scopes, the form encoding) and answers as
// Microsoft does: errors are JSON with "error" and "error_description" and status 400.
//
//   IdentityServer identity;
//   setenv("KIVO_MS_AUTHORITY", identity.authority().c_str(), 1);
//   identity.planSignIn({"alice@example.test", "Alice", {"authorization_pending", "slow_down"}});

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "tests/servers/http_server.h"

namespace kivo::test {

struct IdentityOptions {
    std::string clientId = "00000000-0000-4000-8000-00000000c1d0";  // the only application it knows
    int64_t accessLifetime = 3600;  // "expires_in" of token answers; negative: the member is left out
    bool rotateRefresh = true;      // a renewal brings a new refresh token (and the old one stops working)
    int interval = 5;               // of device-code answers; 0 leaves it out
    int expiresIn = 900;            // of device-code answers; 0 leaves it out
    int tokenDelayMs = 0;           // waited before every token answer (to make renewals overlap)
};

// How the next device-code sign-in goes: the poll answers before the end (error codes such as
// "authorization_pending" and "slow_down"), then success for the user, or the error `finalError`.
struct SignInPlan {
    std::string email;
    std::string name;
    std::vector<std::string> answersBefore;
    std::string finalError{};  // e.g. "authorization_declined", "expired_token"; empty: success
    bool withIdToken = true;
};

struct IssuedTokens {
    std::string access;
    std::string refresh;
    std::string idToken;
};

class IdentityServer {
public:
    explicit IdentityServer(IdentityOptions options = {});
    ~IdentityServer();
    IdentityServer(const IdentityServer&) = delete;
    IdentityServer& operator=(const IdentityServer&) = delete;

    const IdentityOptions& options() const { return options_; }
    // "https://127.0.0.1:<port>/common": what KIVO_MS_AUTHORITY is set to.
    std::string authority() const;
    // "http://127.0.0.1:<port>/introspect": for Dovecot's oauth2 passdb.
    std::string introspectionUrl() const;

    void planSignIn(SignInPlan plan);
    // Tokens for a user without the device-code dance (a mailbox that signed in earlier).
    IssuedTokens issueTokens(const std::string& email);
    // Ends the user's grants: their refresh tokens get "invalid_grant", their access tokens are inactive.
    void revoke(const std::string& email);
    // The next answer of "devicecode" or "token" (queued), sent as it is.
    void script(const std::string& endpoint, TestReply reply);
    // Changes options while running (lifetimes, delays, rotation).
    void setOptions(const IdentityOptions& options);

    bool isActive(const std::string& accessToken) const;
    int deviceCodeRequests() const;
    // The codes shown to the user, in the order the device-code answers gave them.
    std::vector<std::string> userCodes() const;
    int pollRequests() const;
    int refreshRequests() const;
    std::vector<TestRequest> requests() const { return https_->requests(); }

private:
    struct Grant {
        std::string email;
        bool revoked = false;
    };
    struct DeviceCode {
        SignInPlan plan;
        size_t answered = 0;
        bool done = false;
    };

    TestReply handle(const TestRequest& request);
    TestReply introspect(const TestRequest& request);
    TestReply deviceCode(const TestRequest& request);
    TestReply token(const TestRequest& request);
    TestReply tokenAnswer(const std::string& email, const std::string& name, bool withIdToken);
    IssuedTokens issue(const std::string& email, const std::string& name);

    mutable std::mutex mutex_;
    IdentityOptions options_;
    std::optional<SignInPlan> plan_;
    std::map<std::string, DeviceCode> deviceCodes_;
    std::map<std::string, Grant> refreshTokens_;
    std::map<std::string, Grant> accessTokens_;
    std::map<std::string, std::vector<TestReply>> scripted_;
    int deviceCodeRequests_ = 0;
    std::vector<std::string> userCodes_;
    int pollRequests_ = 0;
    int refreshRequests_ = 0;
    std::unique_ptr<HttpServer> https_;
    std::unique_ptr<HttpServer> introspection_;
};

// An unsigned JSON Web Token carrying the claims (what the sign-in reads without checking a signature).
std::string makeIdToken(const Json& claims);

}  // namespace kivo::test
