#pragma once
// The mail servers and the identity endpoints that the mailbox form's tests sign in to: Dovecot and
// Postfix (with STARTTLS submission on port 587 of an address whose port 465 is closed, and tokens checked
// with the identity server), started once for the program.

#include <stdlib.h>

#include "tests/peers/mail_peers.h"
#include "tests/servers/identity_server.h"
#include "tests/settings/settings_fixture.h"
#include "tests/support/test_ca.h"

namespace kivo::test {

inline IdentityServer& identity() {
    static IdentityServer* server = [] {
        IdentityOptions options;
        options.interval = 1;  // a second between polls, so a sign-in takes seconds
        static IdentityServer s(options);
        return &s;
    }();
    return *server;
}

inline MailPeers& peers() {
    static MailPeers* instance = [] {
        TestCa::get().trust();
        MailPeersOptions options;
        options.standardPorts = true;
        options.oauthIntrospectionUrl = identity().introspectionUrl();
        static MailPeers mail(options);
        return &mail;
    }();
    return *instance;
}

class MailboxFormPeersTest : public SettingsTest {
protected:
    MailboxFormPeersTest() {
        peers();
        setenv("KIVO_MS_AUTHORITY", identity().authority().c_str(), 1);
    }
    ~MailboxFormPeersTest() override { unsetenv("KIVO_MS_AUTHORITY"); }

    // Fills the open form for a user of the mail servers.
    void fill(const MailUser& user, const std::string& password, MailEndpoint imap, int imapSecurity,
              MailEndpoint smtp, int smtpSecurity) {
        app->setFormField("email", user.address);
        app->setFormField("username", user.name);
        app->setFormField("password", password);
        app->setFormField("imap_host", imap.host);
        app->setFormField("imap_port", std::to_string(imap.port));
        app->setFormField("smtp_host", smtp.host);
        app->setFormField("smtp_port", std::to_string(smtp.port));
        app->formImapSecurity = imapSecurity;
        app->formSmtpSecurity = smtpSecurity;
    }

    // Waits (bounded) until the tests the form started have ended and their results were handled.
    bool testsEnded(int ms = 60000) {
        pumpUi(ms, [&] { return app->workers.running() == 0; });
        settle();
        return app->workers.running() == 0;
    }
};

}  // namespace kivo::test
