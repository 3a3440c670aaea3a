// The device key, the PIN, passwords, device codes and tokens never reach the activity log, an error
// message or the TLS trace, whatever way linking, server calls, sign-in and renewal go.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "core/activity_log.h"
#include "core/error.h"
#include "net/device_linking.h"
#include "net/server_link.h"
#include "tests/net/ms_signin_fixture.h"
#include "tests/servers/kivo_server.h"
#include "tests/support/captured_stderr.h"

namespace kivo {
namespace {

using test::TestReply;
using testing::HasSubstr;
using testing::Not;

// The TLS layer looks at the variable once, at its first connection: set it before any test runs.
const bool kTraceOn = [] { return setenv("KIVO_TLS_TRACE", "1", 1) == 0; }();

class LinkSecretsTest : public test::MsSignInTest {
protected:
    // Runs `action`, keeping the message of the error it raises.
    template <typename F>
    void collect(F action) {
        try {
            action();
        } catch (const std::exception& e) {
            messages.push_back(e.what());
        }
    }

    std::vector<std::string> messages;
};

TEST_F(LinkSecretsTest, NoSecretInTheLogAnErrorOrTheTlsTrace) {
    ASSERT_TRUE(kTraceOn);
    test::CapturedStderr trace(dir.file("stderr.txt"));
    std::vector<std::string> secrets;

    // Linking: a wrong PIN, an unconfirmed http address, then the right PIN.
    const std::string pin = "861072";
    test::KivoServer server(test::KivoServerOptions{.pin = pin});
    test::KivoServer plain(test::KivoServerOptions{.tls = false, .pin = pin});
    std::string key;
    collect([&] { linkServer(server.url(), "999999", "pc", false, key); });
    collect([&] { linkServer(plain.url(), pin, "pc", false, key); });
    std::string base = linkServer(server.url(), pin, "pc", false, key);
    secrets.push_back(pin);
    secrets.push_back(key);

    // Server calls that succeed and that fail every way.
    ServerLink link{base, key};
    link.call("flag", Json::parse(R"({"account":1,"folder":"INBOX","uids":[1],"flag":"seen"})"), 10);
    for (TestReply reply : {TestReply::json(401, R"({"error":"auth"})"), TestReply::json(503, "{}"),
                            TestReply::json(500, R"({"error":"Refused"})"), TestReply::text(502, "<html>")}) {
        server.script("move", reply);
        collect([&] { link.call("move", Json::parse(R"({"folder":"INBOX"})"), 10); });
    }
    server.revokeAll();
    collect([&] { link.call("counts", Json(), 10); });

    // Microsoft: a device-code sign-in, a renewal, a revoked grant, a refused renewal.
    identity->planSignIn({"ann@example.org", "Ann", {"authorization_pending", "slow_down"}});
    MsSignInStart start = startMicrosoftSignIn(*store);
    MsSignInPoll poll = awaitMicrosoftSignIn(*store, start, [](int) { return true; });
    ASSERT_EQ(poll.status, "ok");
    secrets.push_back(start.deviceCode);
    secrets.push_back(oauthBlobRefresh(poll.blob));
    secrets.push_back(parseOAuthBlob(poll.blob).get("access").asString());

    Account account = microsoftAccount("ann@example.org", 0);
    secrets.push_back(oauthBlobRefresh(account.password));
    secrets.push_back(parseOAuthBlob(account.password).get("access").asString());
    std::string secret = signInSecret(*store, account);
    secrets.push_back(secret.substr(secret.find(':') + 1));
    secrets.push_back(oauthBlobRefresh(account.password));
    identity->revoke("ann@example.org");
    collect([&] { signInSecret(*store, account, 4'000'000'000); });
    identity->script("token", TestReply::json(400, R"({"error":"server_error"})"));
    collect([&] { signInSecret(*store, account, 4'000'000'000); });

    Account withPassword;
    withPassword.password = "correct horse battery staple";
    secrets.push_back(withPassword.password);
    EXPECT_EQ(signInSecret(*store, withPassword), withPassword.password);

    const std::string traced = trace.text();
    EXPECT_THAT(traced, HasSubstr("[tls ")) << "the trace was on";
    EXPECT_GE(messages.size(), 9u);
    std::vector<LogEvent> log = recentEvents();
    EXPECT_GE(log.size(), 5u);
    for (const std::string& s : secrets) {
        ASSERT_GE(s.size(), 6u);
        EXPECT_THAT(traced, Not(HasSubstr(s)));
        for (const std::string& message : messages) EXPECT_THAT(message, Not(HasSubstr(s)));
        for (const LogEvent& e : log) {
            EXPECT_THAT(e.msg, Not(HasSubstr(s)));
            EXPECT_THAT(e.src, Not(HasSubstr(s)));
        }
    }
}

}  // namespace
}  // namespace kivo
