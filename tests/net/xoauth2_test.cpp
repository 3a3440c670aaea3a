// Microsoft mailboxes end to end: a device-code sign-in at the test identity server, then IMAP (Dovecot)
// and SMTP (Postfix) sign-in with XOAUTH2, where Dovecot asks the identity server whether each token is
// good. Renewal, revocation and another user's token, with the TLS trace on and searched for secrets.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "core/error.h"
#include "net/imap.h"
#include "net/ms_signin.h"
#include "net/ms_signin_config.h"
#include "net/smtp.h"
#include "store/store.h"
#include "tests/peers/mail_peers.h"
#include "tests/servers/identity_server.h"
#include "tests/store/store_fixture.h"
#include "tests/support/captured_stderr.h"
#include "tests/support/test_ca.h"

namespace kivo {
namespace {

using test::IdentityServer;
using test::MailPeers;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

// The TLS layer looks at the variable once, at its first connection.
const bool kTraceOn = [] { return setenv("KIVO_TLS_TRACE", "1", 1) == 0; }();

IdentityServer& identity() {
    static IdentityServer server;
    return server;
}

// Dovecot and Postfix for the whole program, checking tokens with the identity server.
MailPeers& peers() {
    static MailPeers* instance = [] {
        test::TestCa::get().trust();
        test::MailPeersOptions options;
        options.oauthIntrospectionUrl = identity().introspectionUrl();
        static MailPeers mail(options);
        return &mail;
    }();
    return *instance;
}

class Xoauth2Test : public test::StoreTest {
protected:
    Xoauth2Test() {
        peers();
        setenv("KIVO_MS_AUTHORITY", identity().authority().c_str(), 1);
        store->setSetting("ms.client_id", identity().options().clientId);
    }

    // A Microsoft mailbox of the mail servers, signed in through the device code.
    Account signedIn(const test::MailUser& user) {
        identity().planSignIn({user.address, user.name, {"authorization_pending"}});
        MsSignInPoll poll =
            awaitMicrosoftSignIn(*store, startMicrosoftSignIn(*store), [](int) { return true; });
        EXPECT_EQ(poll.status, "ok") << poll.error;
        Account a;
        a.label = a.email = a.username = poll.email;
        a.name = poll.name;
        a.imapHost = peers().imaps().host;
        a.imapPort = peers().imaps().port;
        a.smtpHost = peers().submissions().host;
        a.smtpPort = peers().submissions().port;
        a.password = poll.blob;
        a.id = store->saveAccount(a);
        return a;
    }

    static void imapSignIn(const Account& a, const std::string& secret) {
        Imap imap(a.imapHost, a.imapPort, kSecuritySsl, 10, false);
        imap.login(a.username, secret);
        EXPECT_FALSE(imap.listFolders().empty());
    }

    static void smtpSignInAndSend(const Account& a, const std::string& secret) {
        Smtp smtp(a.smtpHost, a.smtpPort, kSecuritySsl, 10, false);
        smtp.login(a.username, secret);
        smtp.send(a.email, {MailPeers::bob().address},
                  "From: " + a.email + "\r\nTo: " + MailPeers::bob().address +
                      "\r\nSubject: XOAUTH2 works\r\n\r\nSent with a token.\r\n");
    }
};

TEST_F(Xoauth2Test, ADeviceCodeSignInReachesImapAndSmtp) {
    Account alice = signedIn(MailPeers::alice());
    EXPECT_EQ(alice.email, "alice@example.test");
    std::string secret = signInSecret(*store, alice);
    ASSERT_THAT(secret, StartsWith("xoauth2-token:"));
    imapSignIn(alice, secret);
    smtpSignInAndSend(alice, secret);
}

TEST_F(Xoauth2Test, ATokenNearItsEndIsRenewedAndTheNewOneSignsIn) {
    Account carol = signedIn(MailPeers::carol());
    const std::string first = signInSecret(*store, carol);
    const std::string renewed = signInSecret(*store, carol, std::time(nullptr) + 7200);
    EXPECT_NE(renewed, first);
    EXPECT_EQ(store->account(carol.id)->password, carol.password);
    imapSignIn(carol, renewed);
    smtpSignInAndSend(carol, renewed);
}

TEST_F(Xoauth2Test, TheServersRefuseARevokedTokenAndAnotherUsersToken) {
    Account bob = signedIn(MailPeers::bob());
    const std::string secret = signInSecret(*store, bob);
    Account alice = bob;
    alice.username = MailPeers::alice().address;
    EXPECT_THROW(imapSignIn(alice, secret), ImapError);
    EXPECT_THROW(smtpSignInAndSend(alice, secret), SmtpError);

    identity().revoke(bob.email);
    try {
        imapSignIn(bob, secret);
        ADD_FAILURE();
    } catch (const ImapError& e) {
        EXPECT_THAT(e.what(), StartsWith("Sign-in refused: "));
    }
    try {
        smtpSignInAndSend(bob, secret);
        ADD_FAILURE();
    } catch (const SmtpError& e) {
        EXPECT_THAT(e.what(), StartsWith("SMTP sign-in refused (535)"));
    }
    const std::string stored = store->account(bob.id)->password;
    try {
        signInSecret(*store, bob, std::time(nullptr) + 7200);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Microsoft sign-in for bob@example.test has expired or was revoked — sign in "
                  "again (Settings → Mailboxes → Edit)");
    }
    EXPECT_EQ(store->account(bob.id)->password, stored);
}

TEST_F(Xoauth2Test, PasswordsAndTokensStayOutOfTheTlsTrace) {
    ASSERT_TRUE(kTraceOn);
    test::CapturedStderr trace(dir.file("stderr.txt"));
    Account alice = signedIn(MailPeers::alice());
    const std::string token = signInSecret(*store, alice);
    imapSignIn(alice, token);
    smtpSignInAndSend(alice, token);
    Account plain = alice;
    plain.username = MailPeers::alice().name;
    plain.password = MailPeers::alice().password;
    imapSignIn(plain, signInSecret(*store, plain));
    smtpSignInAndSend(plain, signInSecret(*store, plain));
    const std::string traced = trace.text();

    EXPECT_THAT(traced, HasSubstr("[tls "));
    for (const std::string& secret :
         {token.substr(token.find(':') + 1), oauthBlobRefresh(alice.password), MailPeers::alice().password}) {
        EXPECT_THAT(traced, Not(HasSubstr(secret)));
    }
}

}  // namespace
}  // namespace kivo
