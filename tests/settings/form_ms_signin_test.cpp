// Microsoft sign-in in the mailbox form against the test identity server: the code, waiting through
// "pending" and "slow_down", the filled form and its test with XOAUTH2 at Dovecot and Postfix; a second
// press; closing the form; and which verification pages are handed to the browser.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "net/ms_signin_config.h"
#include "platform/url_launcher.h"
#include "tests/settings/mailbox_peers.h"
#include "tests/support/wait_until.h"
#include "ui/wide_text.h"

namespace kivo {
namespace {

using test::identity;
using test::MailPeers;
using test::peers;
using test::TestReply;

class FormMsSignIn : public test::MailboxFormPeersTest {
protected:
    FormMsSignIn() {
        setUrlLauncher([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    ~FormMsSignIn() override { setUrlLauncher({}); }

    // The form in Microsoft mode, with this copy's application id.
    App& microsoftForm() {
        store().setSetting("ms.client_id", identity().options().clientId);
        App& a = unlocked();
        clickKind(kHotMsSwitch);
        EXPECT_TRUE(a.formMsMode);
        return a;
    }
    bool waitForUi(const std::function<bool()>& done, int ms = 20000) {
        pumpUi(ms, done);
        return done();
    }
    std::vector<test::TestRequest> polls() {
        std::vector<test::TestRequest> out;
        for (const test::TestRequest& r : identity().requests())
            if (r.path.ends_with("/token") && r.form("grant_type").ends_with("device_code")) out.push_back(r);
        return out;
    }

    std::vector<std::string> opened;
};

TEST_F(FormMsSignIn, PendingThenSlowDownThenASignInThatFillsTheFormAndPassesTheTest) {
    const test::MailUser user = MailPeers::carol();
    identity().planSignIn({user.address, "Carol Example", {"authorization_pending", "slow_down"}, "", true});
    App& a = microsoftForm();
    const size_t pollsBefore = polls().size();
    clickKind(kHotMsSignIn);
    EXPECT_EQ(a.formMsStatus, u"Asking Microsoft for a code\u2026");
    ASSERT_TRUE(waitForUi([&] { return !a.formMsCode.empty(); }));
    EXPECT_EQ(toUtf8(a.formMsCode), identity().userCodes().back());
    EXPECT_EQ(a.formMsStatus, u"Waiting for you to sign in\u2026");
    EXPECT_EQ(a.formMsUrl, u"https://microsoft.com/devicelogin");
    EXPECT_FLOAT_EQ(a.formHeight(), 636 + 74);
    paint();
    ASSERT_TRUE(hotOfKind(kHotMsOpenPage));
    press(*hotOfKind(kHotMsOpenPage));
    EXPECT_EQ(opened, std::vector<std::string>{"https://microsoft.com/devicelogin"});
    clickKind(kHotMsCopyCode);
    EXPECT_EQ(a.toastText, u"Code copied");

    ASSERT_TRUE(waitForUi([&] { return !a.formMsBlob.empty(); }, 30000));
    EXPECT_TRUE(a.formMsCode.empty());
    EXPECT_EQ(a.formMsStatus, u"Signed in as " + toWide(user.address) + u". Test & save to finish.");
    EXPECT_EQ(a.formFieldText("email"), user.address);
    EXPECT_EQ(a.formFieldText("name"), "Carol Example");
    EXPECT_EQ(a.formFieldText("label"), "Outlook");
    // The polls: a second apart, then five seconds more after "slow_down".
    std::vector<test::TestRequest> p = polls();
    ASSERT_EQ(p.size() - pollsBefore, 3u);
    auto gap = [&](size_t i) {
        return std::chrono::duration<double>(p[pollsBefore + i].receivedAt -
                                             p[pollsBefore + i - 1].receivedAt)
            .count();
    };
    EXPECT_LT(gap(1), 3.0);
    EXPECT_GE(gap(2), 5.5);

    // Test & save signs in with XOAUTH2 at both servers and stores the sign-in.
    a.setFormField("imap_host", peers().imaps().host);
    a.setFormField("imap_port", std::to_string(peers().imaps().port));
    a.setFormField("smtp_host", peers().submissions().host);
    a.setFormField("smtp_port", std::to_string(peers().submissions().port));
    a.formSmtpSecurity = 1;
    clickKind(kHotFormSave);
    ASSERT_TRUE(testsEnded());
    ASSERT_EQ(store().accounts().size(), 1u) << toUtf8(a.formStatus);
    Account stored = store().accounts()[0];
    EXPECT_TRUE(isOAuthBlob(stored.password));
    EXPECT_EQ(oauthBlobEmail(stored.password), user.address);
    EXPECT_EQ(stored.label, "Outlook");
    EXPECT_EQ(a.toastText, u"Mailbox added \u2014 push mail is on");
}

TEST_F(FormMsSignIn, ASecondPressShowsOnlyItsOwnCodeAndClosingTheFormStopsPolling) {
    identity().planSignIn(
        {"x@example.test", "X", std::vector<std::string>(200, "authorization_pending"), "", true});
    App& a = microsoftForm();
    const int requestsBefore = identity().deviceCodeRequests();
    clickKind(kHotMsSignIn);
    // The first request reached the server; its answer is not shown yet (the window has not run since).
    ASSERT_TRUE(
        test::waitUntil(10000, [&] { return identity().deviceCodeRequests() == requestsBefore + 1; }));
    identity().planSignIn(
        {"x@example.test", "X", std::vector<std::string>(200, "authorization_pending"), "", true});
    clickKind(kHotMsSignIn);
    std::set<std::u16string> shown;
    ASSERT_TRUE(waitForUi([&] {
        shown.insert(a.formMsCode);
        return identity().userCodes().size() >= 2 && toUtf8(a.formMsCode) == identity().userCodes().back();
    }));
    const std::vector<std::string> codes = identity().userCodes();
    pumpUi(1500, [&] {
        shown.insert(a.formMsCode);
        return false;
    });
    EXPECT_EQ(toUtf8(a.formMsCode), codes.back());
    EXPECT_EQ(shown.count(toWide(codes[codes.size() - 2])), 0u);

    // Closing the form: the sign-in stops at its next check, a tenth of a second at most while waiting.
    a.closeSheet();
    const auto closed = std::chrono::steady_clock::now();
    ASSERT_TRUE(test::waitUntil(3000, [&] { return a.workers.running() == 0; }));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - closed).count(), 1.0);
    const size_t pollsAfter = polls().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(polls().size(), pollsAfter);
    // Reopening the form does not bring the old code back.
    a.openAccountForm(0);
    settle();
    EXPECT_TRUE(a.formMsCode.empty());
}

TEST_F(FormMsSignIn, OnlyAnHttpsMicrosoftPageGoesToTheBrowser) {
    struct Case {
        const char* page;
        bool opened;
    };
    const Case cases[] = {
        {"https://microsoft.com/devicelogin", true},
        {"https://login.microsoftonline.com/common/oauth2/deviceauth", true},
        {"http://microsoft.com/devicelogin", false},
        {"https://microsoft.com.evil.example/devicelogin", false},
        {"https://evil.example/devicelogin", false},
        {"javascript:alert(1)", false},
    };
    App& a = microsoftForm();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        Json answer = Json::object();
        answer.set("device_code", "msdc-scripted");
        answer.set("user_code", "KSCRIPT");
        answer.set("verification_uri", c.page);
        answer.set("interval", 1);
        answer.set("expires_in", 900);
        identity().script("devicecode", TestReply::json(200, answer.dump()));
        opened.clear();
        clickKind(kHotMsSignIn);
        ASSERT_TRUE(waitForUi([&] { return a.formMsCode == u"KSCRIPT"; }));
        EXPECT_EQ(toUtf8(a.formMsUrl), c.page);  // shown as text in any case
        paint();
        EXPECT_EQ(hotOfKind(kHotMsOpenPage) != nullptr, c.opened);
        clickKind(kHotMsOpenPage);
        EXPECT_EQ(opened.size(), c.opened ? 1u : 0u);
    }
    // A code whose time runs out while the user does nothing: the box goes and the status says so. (The
    // sign-ins above are stopped first, so that none takes the scripted answers.)
    a.closeSheet();
    ASSERT_TRUE(test::waitUntil(3000, [&] { return a.workers.running() == 0; }));
    a.openAccountForm(0);
    clickKind(kHotMsSwitch);
    for (int i = 0; i < 2; ++i)  // two polls fit in its two seconds
        identity().script("token", TestReply::json(400, R"({"error":"authorization_pending"})"));
    Json answer = Json::parse(
        R"({"device_code":"msdc-short","user_code":"KSHORT","verification_uri":"https://microsoft.com/devicelogin",)"
        R"("interval":1,"expires_in":2})");
    identity().script("devicecode", TestReply::json(200, answer.dump()));
    clickKind(kHotMsSignIn);
    ASSERT_TRUE(waitForUi([&] { return a.formMsCode == u"KSHORT"; }));
    ASSERT_TRUE(waitForUi([&] { return a.formMsCode.empty(); }, 10000));
    EXPECT_EQ(a.formMsStatus, u"The code expired. Sign in again.");
}

}  // namespace
}  // namespace kivo
