/*
 * Checks the settings, stored tokens and form requests behind the Microsoft sign-in. The
 * application id and the authority are looked up in the settings store and the environment, token
 * answers are packed into a text blob and read back, and requests go to a local identity server.
 * The fixtures clear the environment variables around each test, as these are shared by the whole
 * process.
 */
#include "net/ms_signin_config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <limits>

#include "core/error.h"
#include "tests/servers/identity_server.h"
#include "tests/store/store_fixture.h"
#include "tests/support/loopback.h"
#include "tests/support/test_ca.h"

namespace kivo {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

class MsSignInConfigTest : public test::StoreTest {
protected:
    MsSignInConfigTest() {
        // The local servers use certificates of the test CA, which has to be trusted before the
        // first connection.
        test::TestCa::get().trust();
        // Cleared at the start as well as at the end, so that values from the shell running the
        // tests have no effect.
        unsetenv("KIVO_MS_CLIENT_ID");
        unsetenv("KIVO_MS_AUTHORITY");
    }
    ~MsSignInConfigTest() override {
        unsetenv("KIVO_MS_CLIENT_ID");
        unsetenv("KIVO_MS_AUTHORITY");
    }
};

TEST_F(MsSignInConfigTest, ApplicationIdComesFromTheSettingThenTheEnvironmentThenTheBuild) {
    struct Case {
        const char* setting;
        const char* environment;  // null: unset
        std::string id;
    };
    // An empty value counts as not set, in the setting and in the environment alike.
    const Case cases[] = {
        {"from-setting", "from-env", "from-setting"},
        {"", "from-env", "from-env"},
        {"", "", kMsBuiltInClientId},
        {"", nullptr, kMsBuiltInClientId},
    };
    for (const Case& c : cases) {
        // The store is kept across the rows, so the setting is written each time, even when empty,
        // to replace that of the row before.
        store->setSetting("ms.client_id", c.setting);
        if (c.environment)
            setenv("KIVO_MS_CLIENT_ID", c.environment, 1);
        else
            unsetenv("KIVO_MS_CLIENT_ID");
        EXPECT_EQ(microsoftClientId(*store), c.id)
            << c.setting << " / " << (c.environment ? c.environment : "-");
        // The built-in id may be empty, in which case sign-in counts as not configured.
        EXPECT_EQ(microsoftSignInConfigured(*store), !c.id.empty());
    }
}

TEST_F(MsSignInConfigTest, AuthorityIsTheEnvironmentsWhenSetAndNotEmpty) {
    EXPECT_EQ(msAuthority(), "https://login.microsoftonline.com/common");
    setenv("KIVO_MS_AUTHORITY", "", 1);
    EXPECT_EQ(msAuthority(), "https://login.microsoftonline.com/common");
    setenv("KIVO_MS_AUTHORITY", "https://127.0.0.1:9/tenant", 1);
    EXPECT_EQ(msAuthority(), "https://127.0.0.1:9/tenant");
}

TEST(OAuthBlobTest, MakesTheBlobWithMembersInKeyOrder) {
    Json answer = Json::parse(R"({"access_token":"AT","refresh_token":"RT","expires_in":3599})");
    // The expiry is the given time plus the lifetime, 1000 + 3599 = 4599. The answer's refresh
    // token wins over the "old" one passed in.
    EXPECT_EQ(
        makeOAuthBlob(answer, "client-1", "ann@example.org", "old", 1000),
        R"(oauth2:{"access":"AT","client":"client-1","email":"ann@example.org","exp":4599,"p":"ms","refresh":"RT"})");
}

TEST(OAuthBlobTest, ExpiryAndRefreshTokenFromTheAnswer) {
    struct Case {
        const char* answer;
        int64_t exp;
        std::string refresh;
        std::string access;
    };
    // A lifetime below 60 seconds, even a negative one, counts as 60: 1000 + 60 = 1060. A missing
    // one counts as 3600, one written as a string is read as a number, and 1e300 stops at the
    // largest int64_t instead of overflowing. A missing or empty refresh token keeps the earlier
    // one.
    const Case cases[] = {
        {R"({"access_token":"A","expires_in":30})", 1060, "fallback", "A"},
        {R"({"access_token":"A"})", 4600, "fallback", "A"},
        {R"({"access_token":"A","expires_in":"3599"})", 4599, "fallback", "A"},
        {R"({"access_token":"A","expires_in":-5,"refresh_token":"new"})", 1060, "new", "A"},
        {R"({"refresh_token":""})", 4600, "fallback", ""},
        {R"({"access_token":"A","expires_in":1e300})", std::numeric_limits<int64_t>::max(), "fallback", "A"},
    };
    for (const Case& c : cases) {
        std::string blob = makeOAuthBlob(Json::parse(c.answer), "c", "e", "fallback", 1000);
        Json parsed = parseOAuthBlob(blob);
        EXPECT_EQ(parsed.get("exp").asInt(), c.exp) << c.answer;
        EXPECT_EQ(oauthBlobRefresh(blob), c.refresh) << c.answer;
        EXPECT_EQ(parsed.get("access").asString(), c.access) << c.answer;
        EXPECT_EQ(parsed.get("p").asString(), "ms");
    }
}

TEST(OAuthBlobTest, TheSystemClockStampsTheExpiry) {
    // Without a time argument the clock is read inside the call. Readings before and after it give
    // the range the expiry must lie in, as the second may change in between.
    int64_t before = std::time(nullptr);
    std::string blob = makeOAuthBlob(Json::parse(R"({"access_token":"A","expires_in":600})"), "c", "e", "");
    int64_t exp = parseOAuthBlob(blob).get("exp").asInt();
    EXPECT_GE(exp, before + 600);
    EXPECT_LE(exp, int64_t(std::time(nullptr)) + 600);
}

TEST(OAuthBlobTest, RecognisesAndReadsBlobs) {
    const std::string blob = R"(oauth2:{"client":"C","email":"E","refresh":"R"})";
    EXPECT_TRUE(isOAuthBlob(blob));
    EXPECT_EQ(oauthBlobRefresh(blob), "R");
    EXPECT_EQ(oauthBlobClient(blob), "C");
    EXPECT_EQ(oauthBlobEmail(blob), "E");
    // The prefix is case-sensitive, and text without readable JSON after it gives null and empty
    // members, never an error.
    for (const std::string text :
         {"OAUTH2:{\"refresh\":\"R\"}", "oauth2:", "oauth2:{broken", "", "password"}) {
        EXPECT_EQ(parseOAuthBlob(text).kind, Json::Kind::Null) << text;
        EXPECT_EQ(oauthBlobRefresh(text), "") << text;
        EXPECT_EQ(oauthBlobEmail(text), "") << text;
    }
    EXPECT_FALSE(isOAuthBlob("OAUTH2:{}"));
    // Only the prefix decides here: this text counts as a blob although, as shown above, nothing
    // can be read from it.
    EXPECT_TRUE(isOAuthBlob("oauth2:"));
}

class PostMicrosoftFormTest : public MsSignInConfigTest {
protected:
    // The base constructor has just cleared the variable and the server member already exists, so
    // this is the place to set it. The base destructor clears it again.
    PostMicrosoftFormTest() { setenv("KIVO_MS_AUTHORITY", identity.authority().c_str(), 1); }
    test::IdentityServer identity;
};

TEST_F(PostMicrosoftFormTest, PostsTheEncodedFieldsInOrder) {
    identity.script("token", test::TestReply::json(200, R"({"answer":1})"));
    // A space becomes + and an ampersand %26, so a value cannot run into the next field. The path
    // is appended to the authority, which brings its own /common.
    Json answer = postMicrosoftForm("/oauth2/v2.0/token", {{"grant_type", "x y"}, {"client_id", "a&b"}});
    EXPECT_EQ(answer.get("answer").asInt(), 1);
    auto requests = identity.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/common/oauth2/v2.0/token");
    EXPECT_EQ(requests[0].body, "grant_type=x+y&client_id=a%26b");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_THAT(requests[0].raw, HasSubstr("\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                           "Accept: application/json\r\n"));
}

TEST_F(PostMicrosoftFormTest, ErrorAnswersAreValuesAndOtherFailuresAreErrors) {
    identity.script("token", test::TestReply::json(400, R"({"error":"invalid_grant"})"));
    // An HTTP error with a JSON body is returned like a success, so the caller has to look at the
    // error member.
    EXPECT_EQ(postMicrosoftForm("/oauth2/v2.0/token", {}).get("error").asString(), "invalid_grant");

    struct Case {
        test::TestReply reply;
        std::string message;
    };
    // The body decides, not the status: an empty answer with 200 fails just like the HTML page
    // with 502.
    const Case cases[] = {
        {test::TestReply::text(502, "<html>Bad gateway</html>"),
         "Microsoft's sign-in service sent an unexpected answer (HTTP 502)"},
        {test::TestReply::text(200, ""), "Microsoft's sign-in service sent an unexpected answer (HTTP 200)"},
    };
    for (const Case& c : cases) {
        identity.script("token", c.reply);
        try {
            postMicrosoftForm("/oauth2/v2.0/token", {});
            // Reached only when the call returns normally, which would otherwise let the test pass
            // unnoticed.
            ADD_FAILURE() << c.message;
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }

    // Points at a free port in place of the fixture's server, so the connection itself fails. The
    // message then wraps that of the HTTP layer, of which only the fixed start is compared.
    setenv("KIVO_MS_AUTHORITY", ("https://127.0.0.1:" + std::to_string(test::freeLoopbackPort())).c_str(), 1);
    try {
        postMicrosoftForm("/oauth2/v2.0/token", {});
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_THAT(e.what(),
                    StartsWith("Can't reach Microsoft's sign-in service (Can't reach the server ("));
    }
}

}  // namespace
}  // namespace kivo
