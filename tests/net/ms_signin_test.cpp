/*
 * Drives the device-code sign-in, the renewal of its tokens and the check on the sign-in page
 * against a local identity server, looking both at what the calls return and at what they sent. A
 * test either plans a whole sign-in with planSignIn or queues single answers with script, then
 * calls the function with the fixture's store. A finished sign-in gives a blob that an account
 * carries as its password; signInSecret turns that blob into the secret for the mail servers and
 * renews it when it is near its end. After a renewal of a saved account, the caller's copy and the
 * stored password must be the same blob. Waiting is passed in as a function, so polling takes no
 * real time.
 */
#include "net/ms_signin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/activity_log.h"
#include "core/error.h"
#include "core/percent_encoding.h"
#include "tests/net/ms_signin_fixture.h"

namespace kivo {
namespace {

using test::IdentityOptions;
using test::SignInPlan;
using test::TestReply;
using testing::ElementsAre;
using testing::HasSubstr;

// GoogleTest builds the fixture anew for each test, so the identity server's request counts start
// at zero every time.
class SignInTest : public test::MsSignInTest {};

// The log records a test wrote (the log is the process's).
std::vector<LogEvent> eventsFrom(const std::string& src) {
    std::vector<LogEvent> found;
    for (const LogEvent& e : recentEvents()) {
        // Records of earlier tests are still in the log, so a test that counts its records needs
        // an address that no other test uses.
        if (e.src == src) found.push_back(e);
    }
    return found;
}

TEST_F(SignInTest, StartAsksForADeviceCodeWithTheMailScopes) {
    MsSignInStart start = startMicrosoftSignIn(*store);
    EXPECT_THAT(start.deviceCode, testing::StartsWith("msdc-"));
    EXPECT_FALSE(start.userCode.empty());
    EXPECT_EQ(start.verificationUri, "https://microsoft.com/devicelogin");
    EXPECT_EQ(start.interval, 5);
    EXPECT_EQ(start.expiresIn, 900);
    auto requests = identity->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/common/oauth2/v2.0/devicecode");
    // The body is compared as one string, so the order of the two fields and their encoding are
    // fixed too.
    EXPECT_EQ(requests[0].body, "client_id=" + percentEncode(identity->options().clientId, true) +
                                    "&scope=" + percentEncode(kMsScopes, true));
    // The line above has kMsScopes on both sides and would pass with any scopes; the literal text
    // pins what is really asked for.
    EXPECT_EQ(kMsScopes,
              "offline_access openid email https://outlook.office.com/IMAP.AccessAsUser.All "
              "https://outlook.office.com/SMTP.Send");
}

TEST_F(SignInTest, StartReadsTheAnswerWithItsDefaults) {
    struct Case {
        const char* answer;
        int interval;
        int expiresIn;
        std::string uri;
    };
    // A missing interval becomes 5, while 0 and -3 are raised to 1, so polling never runs without
    // a pause. A number given as text is read ("7" gives 7), and 1e12 is cut to 2147483647, the
    // largest int, instead of overflowing.
    const Case cases[] = {
        {R"({"device_code":"d","interval":0,"expires_in":600,"verification_uri":"https://x/y"})", 1, 600,
         "https://x/y"},
        {R"({"device_code":"d","interval":-3})", 1, 900, "https://microsoft.com/devicelogin"},
        {R"({"device_code":"d"})", 5, 900, "https://microsoft.com/devicelogin"},
        {R"({"device_code":"d","interval":"7","expires_in":1e12})", 7, 2147483647,
         "https://microsoft.com/devicelogin"},
    };
    for (const Case& c : cases) {
        // Each scripted answer serves one request to that endpoint, so every case has to queue its
        // own.
        identity->script("devicecode", TestReply::json(200, c.answer));
        MsSignInStart start = startMicrosoftSignIn(*store);
        EXPECT_EQ(start.deviceCode, "d");
        // A missing user code doesn't fail the start; it comes back as empty text.
        EXPECT_EQ(start.userCode, "");
        EXPECT_EQ(start.interval, c.interval) << c.answer;
        EXPECT_EQ(start.expiresIn, c.expiresIn) << c.answer;
        EXPECT_EQ(start.verificationUri, c.uri);
    }
}

TEST_F(SignInTest, StartFailures) {
    struct Case {
        const char* answer;  // null: no application id
        std::string message;
    };
    // The message quotes the description if there is one, else the error code, else "unknown
    // error".
    const Case cases[] = {
        {R"({"error":"invalid_scope","error_description":"AADSTS70011: bad scope"})",
         "Microsoft refused to start a sign-in: AADSTS70011: bad scope"},
        {R"({"error":"invalid_client"})", "Microsoft refused to start a sign-in: invalid_client"},
        {R"({"device_code":""})", "Microsoft refused to start a sign-in: unknown error"},
        {nullptr, "Microsoft sign-in isn't set up in this copy of Kivo (no app ID)"},
    };
    for (const Case& c : cases) {
        // The case without an id works only in a build that has no built-in one, since clearing
        // the setting would otherwise still leave an id to use. It must stay last, because the
        // cleared setting remains for the rest of the test.
        if (c.answer)
            identity->script("devicecode", TestReply::json(400, c.answer));
        else if (std::string(kMsBuiltInClientId).empty())
            store->setSetting("ms.client_id", "");
        else
            continue;
        try {
            startMicrosoftSignIn(*store);
            // Reached only if nothing was thrown. It doesn't end the test, so the remaining cases
            // still run.
            ADD_FAILURE() << c.message;
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
}

// The form's wait, without the seconds: it records what it was asked to wait.
struct RecordedWaits {
    std::vector<int> seconds;
    // The default is a count no test reaches, so the wait is never refused.
    size_t cancelAfter = SIZE_MAX;
    // The returned function keeps a pointer to this object, which therefore has to outlive the
    // sign-in that uses it.
    SignInWait wait() {
        return [this](int s) {
            // Returning false tells the sign-in that the user gave up. With cancelAfter = 2, two
            // waits are recorded and granted, and the third is refused without being recorded.
            if (seconds.size() >= cancelAfter) return false;
            seconds.push_back(s);
            return true;
        };
    }
};

TEST_F(SignInTest, PollingThroughPendingAndSlowDownEndsWithTheTokenBlob) {
    identity->planSignIn(
        {"ann@example.org", "Ann Example", {"authorization_pending", "slow_down", "authorization_pending"}});
    MsSignInStart start = startMicrosoftSignIn(*store);
    RecordedWaits waits;
    int64_t before = now();
    MsSignInPoll result = awaitMicrosoftSignIn(*store, start, waits.wait());

    // Every poll comes after a wait, the first one too. Pending keeps the interval at 5 and
    // slow_down adds 5 for good: wait 5, pending; wait 5, slow_down; wait 10, pending; wait 10,
    // tokens.
    EXPECT_THAT(waits.seconds, ElementsAre(5, 5, 10, 10));
    EXPECT_EQ(identity->pollRequests(), 4);
    // A fatal check, since everything below reads the blob that only a finished sign-in has.
    ASSERT_EQ(result.status, "ok") << result.error;
    EXPECT_EQ(result.email, "ann@example.org");
    EXPECT_EQ(result.name, "Ann Example");
    Json blob = parseOAuthBlob(result.blob);
    EXPECT_EQ(blob.get("client").asString(), identity->options().clientId);
    EXPECT_EQ(blob.get("email").asString(), "ann@example.org");
    EXPECT_EQ(blob.get("p").asString(), "ms");
    EXPECT_TRUE(identity->isActive(blob.get("access").asString()));
    EXPECT_THAT(blob.get("refresh").asString(), testing::StartsWith("msrt-"));
    // The end is counted from the moment the tokens came, which lies somewhere between `before`
    // and now, hence a range instead of one value.
    EXPECT_GE(blob.get("exp").asInt(), before + 3600);
    EXPECT_LE(blob.get("exp").asInt(), now() + 3600);

    auto polls = identity->requests();
    EXPECT_EQ(polls.back().body,
              "grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code&client_id=" +
                  percentEncode(identity->options().clientId, true) + "&device_code=" + start.deviceCode);
}

TEST_F(SignInTest, OnePollGivesEachAnswersStatus) {
    struct Case {
        std::vector<std::string> before;
        std::string finalError;
        std::string status;
        std::string error;
    };
    // Every case polls once, so it sees the first entry of `before`, or finalError if that list is
    // empty. A declined and an expired sign-in get Kivo's own wording; other errors pass on the
    // server's description.
    const Case cases[] = {
        {{"authorization_pending"}, "", "pending", ""},
        {{"slow_down"}, "", "slow_down", ""},
        {{}, "authorization_declined", "error", "Sign-in was declined."},
        {{}, "expired_token", "error", "The code expired. Sign in again."},
        {{}, "access_denied", "error", "AADSTS70000: access_denied"},
    };
    for (const Case& c : cases) {
        identity->planSignIn({"ann@example.org", "Ann", c.before, c.finalError});
        // Each case starts a sign-in of its own, so its single poll is the first for that device
        // code.
        MsSignInStart start = startMicrosoftSignIn(*store);
        MsSignInPoll poll = pollMicrosoftSignIn(*store, start.deviceCode);
        EXPECT_EQ(poll.status, c.status) << c.finalError;
        EXPECT_EQ(poll.error, c.error);
        EXPECT_EQ(poll.blob, "");
    }
    // A scripted answer comes whatever the device code is, so "x" need not have been issued. With
    // neither an error nor a description the text is "unknown"; a description alone is enough to
    // be shown.
    identity->script("token", TestReply::json(400, "{}"));
    EXPECT_EQ(pollMicrosoftSignIn(*store, "x").error, "unknown");
    identity->script("token", TestReply::json(400, R"({"error_description":"It broke"})"));
    EXPECT_EQ(pollMicrosoftSignIn(*store, "x").error, "It broke");
}

TEST_F(SignInTest, IdentityClaimsGiveTheAddressAndName) {
    // The name is picked for its bytes: in Base64 they give characters that differ between the
    // standard and the URL alphabet.
    std::string unsigned_ = test::makeIdToken(Json::parse(R"({"email":"x@y","name":"?>?>~~"})"));
    unsigned_.pop_back();
    // The search starts at the first dot, so the header doesn't count. If the payload had no "-"
    // or "_", the last case would pass with a decoder for the standard alphabet too and prove
    // nothing.
    ASSERT_NE(unsigned_.find_first_of("-_", unsigned_.find('.')), std::string::npos);
    struct Case {
        std::string idToken;  // "-": no member
        std::string email;
        std::string name;
    };
    // "email" wins over "preferred_username", which is used when the first is missing. An absent
    // or unreadable ID token leaves address and name empty, but the sign-in still succeeds, as the
    // access and refresh tokens don't depend on it.
    const Case cases[] = {
        {test::makeIdToken(Json::parse(R"({"preferred_username":"bob@example.org","name":"Bob"})")),
         "bob@example.org", "Bob"},
        {test::makeIdToken(Json::parse(R"({"email":"e@example.org","preferred_username":"p@example.org"})")),
         "e@example.org", ""},
        {"-", "", ""},
        {"no-dots-at-all", "", ""},
        {"a.!!!not base64!!!.c", "", ""},
        // No signature part, and a payload that needs the URL alphabet and padding.
        {unsigned_, "x@y", "?>?>~~"},
    };
    for (const Case& c : cases) {
        Json answer = Json::parse(R"({"access_token":"AT","refresh_token":"RT","expires_in":3600})");
        if (c.idToken != "-") answer.set("id_token", c.idToken);
        identity->script("token", TestReply::json(200, answer.dump()));
        MsSignInPoll poll = pollMicrosoftSignIn(*store, "code");
        EXPECT_EQ(poll.status, "ok");
        EXPECT_EQ(poll.email, c.email) << c.idToken;
        EXPECT_EQ(poll.name, c.name) << c.idToken;
        // The address goes into the blob as well, so it is still known once only the blob is kept.
        EXPECT_EQ(oauthBlobEmail(poll.blob), c.email);
        EXPECT_EQ(oauthBlobRefresh(poll.blob), "RT");
    }
}

TEST_F(SignInTest, WaitingEndsWhenTheUserGivesUpOrTheCodeExpires) {
    // A hundred pending answers outlast both runs below, so neither can end with tokens.
    identity->planSignIn({"ann@example.org", "Ann", std::vector<std::string>(100, "authorization_pending")});
    MsSignInStart start = startMicrosoftSignIn(*store);
    RecordedWaits cancelled;
    cancelled.cancelAfter = 2;
    EXPECT_EQ(awaitMicrosoftSignIn(*store, start, cancelled.wait()).status, "cancelled");
    // Two waits were granted, each followed by a poll; the refused third wait ends the sign-in
    // before another request is sent.
    EXPECT_EQ(identity->pollRequests(), 2);

    // The waits return at once, so the code's life must be counted in seconds waited, not by the
    // clock: 5 and 10 are below 12, and 15 is past it.
    start.expiresIn = 12;
    RecordedWaits waits;
    MsSignInPoll expired = awaitMicrosoftSignIn(*store, start, waits.wait());
    EXPECT_EQ(expired.status, "error");
    EXPECT_EQ(expired.error, "The code expired. Sign in again.");
    EXPECT_THAT(waits.seconds, ElementsAre(5, 5, 5));
    // The server's count runs on from the first part: 2 polls there and 3 here, so the third wait
    // was still followed by a poll.
    EXPECT_EQ(identity->pollRequests(), 5);
}

TEST_F(SignInTest, APollThatFailsIsTriedAgainAfterTheNextWait) {
    identity->planSignIn({"ann@example.org", "Ann", {"authorization_pending"}});
    MsSignInStart start = startMicrosoftSignIn(*store);
    TestReply hangUp;
    hangUp.hangUp = true;
    // The scripted answers come before the planned ones, so the four polls get a dropped
    // connection, a 502 page, pending and the tokens. Neither failure ends the sign-in or
    // lengthens the interval.
    identity->script("token", hangUp);
    identity->script("token", TestReply::text(502, "<html>Bad gateway</html>"));
    RecordedWaits waits;
    MsSignInPoll result = awaitMicrosoftSignIn(*store, start, waits.wait());
    EXPECT_EQ(result.status, "ok") << result.error;
    EXPECT_EQ(result.email, "ann@example.org");
    EXPECT_THAT(waits.seconds, ElementsAre(5, 5, 5, 5));
}

TEST_F(SignInTest, PlainPasswordsPassUnchangedWithoutARequest) {
    // The blob prefix has to match exactly: in capitals or after a space it is part of an ordinary
    // password.
    for (const std::string password : {"hunter2", "", "OAUTH2:{\"refresh\":\"x\"}", " oauth2:{}"}) {
        Account a;
        a.password = password;
        EXPECT_EQ(signInSecret(*store, a), password);
        EXPECT_EQ(a.password, password);
    }
    EXPECT_TRUE(identity->requests().empty());
}

TEST_F(SignInTest, AFreshTokenIsUsedAndOneNearItsEndIsRenewed) {
    // Passed to signInSecret as the current time, so the limits can be tested to the second.
    const int64_t t = 1'900'000'000;
    struct Case {
        int64_t exp;
        bool emptyAccess;
        bool renews;
    };
    // A token is used while it has more than 120 seconds left: 121 is enough, 120 is not. An empty
    // access token is renewed however far off its end is.
    const Case cases[] = {
        {t + 121, false, false},
        {t + 120, false, true},
        {t - 5, false, true},
        {t + 5000, true, true},
    };
    for (const Case& c : cases) {
        Account a = microsoftAccount("ann@example.org", c.exp);
        if (c.emptyAccess) {
            Json blob = parseOAuthBlob(a.password);
            blob.set("access", "");
            a.password = std::string(kOAuthBlobPrefix) + blob.dump();
            // The store gets the same blob, because signInSecret may take a stored blob that is
            // newer than the caller's.
            store->setPassword(a.id, a.password);
        }
        const std::string old = a.password;
        // The server counts over all cases, so only the difference belongs to this one.
        const int before = identity->refreshRequests();
        std::string secret = signInSecret(*store, a, t);
        EXPECT_EQ(identity->refreshRequests() - before, c.renews ? 1 : 0) << c.exp - t;
        Json blob = parseOAuthBlob(a.password);
        EXPECT_EQ(secret, "xoauth2-token:" + blob.get("access").asString());
        EXPECT_TRUE(identity->isActive(blob.get("access").asString()));
        EXPECT_EQ(a.password, storedPassword(a.id));
        if (c.renews) {
            EXPECT_NE(a.password, old);
            // The new end is counted from the time passed in, not from the clock.
            EXPECT_EQ(blob.get("exp").asInt(), t + 3600);
            EXPECT_EQ(blob.get("email").asString(), "ann@example.org");
            EXPECT_EQ(blob.get("client").asString(), identity->options().clientId);
        } else {
            EXPECT_EQ(a.password, old);
        }
    }
}

TEST_F(SignInTest, ARenewalKeepsTheOldRefreshTokenWhenNoNewOneComes) {
    for (bool rotate : {true, false}) {
        IdentityOptions options = identity->options();
        options.rotateRefresh = rotate;
        identity->setOptions(options);
        // An end of 0 is long past, so the first use renews at once.
        Account a = microsoftAccount("ann@example.org", 0);
        const std::string oldRefresh = oauthBlobRefresh(a.password);
        signInSecret(*store, a);
        if (rotate)
            EXPECT_NE(oauthBlobRefresh(a.password), oldRefresh);
        else
            EXPECT_EQ(oauthBlobRefresh(a.password), oldRefresh);
        // Either way the next renewal works with what was kept.
        signInSecret(*store, a, now() + 7200);
        // The second call pretends to be 7200 seconds ahead, beyond the new token's end, so each
        // round renews twice; the count runs on from 2 to 4.
        EXPECT_EQ(identity->refreshRequests(), rotate ? 2 : 4);
    }
    auto last = identity->requests().back();
    EXPECT_EQ(last.form("grant_type"), "refresh_token");
    EXPECT_EQ(last.form("scope"), kMsScopes);
    // The refresh token differs from run to run, so the body is compared only up to it. That still
    // fixes the order of the fields before it.
    EXPECT_EQ(last.body.substr(0, last.body.find("&refresh_token=")),
              "grant_type=refresh_token&client_id=" + percentEncode(identity->options().clientId, true));
}

TEST_F(SignInTest, ARenewalOfAnUnsavedMailboxStaysInTheCallersCopy) {
    Account a = microsoftAccount("ann@example.org", 0);
    const std::string stored = storedPassword(a.id);
    Account unsaved = a;
    // An id of 0 marks an account the store doesn't hold, so the renewed blob has nowhere to go
    // but the caller's copy.
    unsaved.id = 0;
    std::string secret = signInSecret(*store, unsaved);
    EXPECT_NE(unsaved.password, stored);
    EXPECT_EQ(storedPassword(a.id), stored);
    EXPECT_EQ(secret, "xoauth2-token:" + parseOAuthBlob(unsaved.password).get("access").asString());
}

TEST_F(SignInTest, AStaleCopyUsesTheBlobAnotherThreadStored) {
    Account first = microsoftAccount("ann@example.org", 0);
    // Both copies hold the same expired blob. The first call renews and stores the new one; the
    // second finds it in the store and takes it over instead of sending the old refresh token
    // again.
    Account stale = first;
    std::string secret = signInSecret(*store, first);
    EXPECT_EQ(signInSecret(*store, stale), secret);
    EXPECT_EQ(stale.password, first.password);
    EXPECT_EQ(identity->refreshRequests(), 1);
}

TEST_F(SignInTest, RenewalsAreLoggedWithoutTokens) {
    Account a = microsoftAccount("renewed@example.org", 0);
    signInSecret(*store, a);
    auto events = eventsFrom("renewed@example.org");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].level, "info");
    // The exact text also shows that no token got into the record.
    EXPECT_EQ(events[0].msg, "Microsoft sign-in renewed");
}

TEST_F(SignInTest, ARefusedRenewalLeavesTheStoredBlobAndSaysWhatToDo) {
    struct Case {
        std::string reply;  // empty: revoke the grant at the identity server
        std::string message;
        std::string logged;
    };
    const std::string address = "refused@example.org";
    // A revoked grant and interaction_required can be cured only by the user, so the message names
    // the mailbox and the place to sign in again. Other refusals quote the description, else the
    // code, else "unknown error". The log keeps the server's own words, and nothing after the
    // colon when there were none.
    const Case cases[] = {
        {"",
         "Microsoft sign-in for " + address +
             " has expired or was revoked — sign in again (Settings → Mailboxes → Edit)",
         "Microsoft sign-in renewal failed: AADSTS70000: The provided grant has expired due to it being "
         "revoked."},
        {R"({"error":"interaction_required"})",
         "Microsoft sign-in for " + address +
             " has expired or was revoked — sign in again (Settings → Mailboxes → Edit)",
         "Microsoft sign-in renewal failed: interaction_required"},
        {R"({"error":"temporarily_unavailable","error_description":"Try later"})",
         "Microsoft wouldn't renew the sign-in: Try later", "Microsoft sign-in renewal failed: Try later"},
        {R"({"error":"server_error"})", "Microsoft wouldn't renew the sign-in: server_error",
         "Microsoft sign-in renewal failed: server_error"},
        {R"({})", "Microsoft wouldn't renew the sign-in: unknown error",
         "Microsoft sign-in renewal failed: "},
    };
    for (const Case& c : cases) {
        Account a = microsoftAccount(address, 0);
        const std::string stored = a.password;
        if (c.reply.empty())
            identity->revoke(address);
        else
            identity->script("token", TestReply::json(400, c.reply));
        try {
            signInSecret(*store, a);
            ADD_FAILURE() << c.message;
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), c.message);
        }
        // The old blob must survive a refusal, as a later try may succeed with the same refresh
        // token.
        EXPECT_EQ(storedPassword(a.id), stored);
        EXPECT_EQ(a.password, stored);
        auto events = eventsFrom(address);
        ASSERT_FALSE(events.empty());
        // All cases share one address and their records pile up, so the last one is this case's.
        EXPECT_EQ(events.back().level, "error");
        EXPECT_EQ(events.back().msg, c.logged);
    }
}

TEST_F(SignInTest, ABlobWithoutARefreshTokenAsksToSignInAgainWithoutARequest) {
    Account a = microsoftAccount("ann@example.org", 0);
    Json blob = parseOAuthBlob(a.password);
    blob.set("refresh", "");
    a.password = std::string(kOAuthBlobPrefix) + blob.dump();
    store->setPassword(a.id, a.password);
    // Two ways to have no refresh token: a saved blob where it is empty, and a text that has the
    // prefix but isn't JSON. The second has id 0, so its own text decides and not the stored blob.
    for (Account copy : {a, [&] {
                             Account broken = a;
                             broken.id = 0;
                             broken.password = "oauth2:{broken";
                             return broken;
                         }()}) {
        try {
            signInSecret(*store, copy);
            ADD_FAILURE();
        } catch (const Error& e) {
            // The address comes from the account, since the broken blob has none to give.
            EXPECT_STREQ(e.what(),
                         "Sign in with Microsoft again for ann@example.org (Settings → Mailboxes → Edit)");
        }
    }
    EXPECT_EQ(identity->refreshRequests(), 0);
}

TEST_F(SignInTest, AnUnreachableIdentityPlatformChangesNothing) {
    Account a = microsoftAccount("ann@example.org", 0);
    const std::string stored = a.password;
    // Destroying the server closes its port while KIVO_MS_AUTHORITY still points there, so the
    // renewal can't connect. `identity` is null from here on.
    identity.reset();
    try {
        signInSecret(*store, a);
        ADD_FAILURE();
    } catch (const Error& e) {
        // The reason in the brackets comes from the transport and varies, so only the start is
        // compared.
        EXPECT_THAT(e.what(), testing::StartsWith("Can't reach Microsoft's sign-in service ("));
    }
    EXPECT_EQ(storedPassword(a.id), stored);
    EXPECT_EQ(a.password, stored);
}

TEST(MicrosoftSignInPageTest, OnlyHttpsOnMicrosoftsSignInHostsMayBeOpened) {
    // Scheme and host match in any letter case, and port 443 may be written out, but no other
    // port. The whole host has to match: a longer name that begins with microsoft.com is refused,
    // and so is microsoft.com before an "@", where it is user info and not the host. A space or
    // backslash is refused as well, since programs differ in how they read such an address.
    const std::pair<const char*, bool> cases[] = {
        {"https://microsoft.com/devicelogin", true},
        {"https://www.microsoft.com/link", true},
        {"HTTPS://Login.MicrosoftOnline.com/common/oauth2/deviceauth", true},
        {"https://login.live.com:443/oauth20_remoteconnect.srf", true},
        {"http://microsoft.com/devicelogin", false},
        {"https://microsoft.com.evil.example/devicelogin", false},
        {"https://evil.example/?next=https://microsoft.com/", false},
        {"https://microsoft.com@evil.example/devicelogin", false},
        {"https://microsoft.com:8443/devicelogin", false},
        {"https://127.0.0.1:4443/devicelogin", false},
        {"https://microsoft.com/device login", false},
        {"https://microsoft.com\\@evil.example/", false},
        {"javascript:alert(1)", false},
        {"", false},
    };
    for (const auto& [uri, allowed] : cases) EXPECT_EQ(isMicrosoftSignInPage(uri), allowed) << uri;
}

}  // namespace
}  // namespace kivo
