#pragma once
// The mailbox (an Account, not yet stored) of a user of the test mail servers (mail_peers.h).

#include <string>

#include "core/account.h"
#include "tests/peers/mail_peers.h"

namespace kivo::test {

// IMAP only: the user signs in at that endpoint with that security.
inline Account imapMailboxOf(const MailUser& user, const MailEndpoint& imap,
                             SecurityMode security = kSecurityStartTls) {
    Account a;
    a.email = user.address;
    a.username = user.name;
    a.password = user.password;
    a.imapHost = imap.host;
    a.imapPort = imap.port;
    a.imapSecurity = security;
    return a;
}

// IMAP with STARTTLS and SMTP submission with STARTTLS, labelled with the user's name.
inline Account mailboxOf(const MailPeers& peers, const MailUser& user, const std::string& displayName = {}) {
    Account a = imapMailboxOf(user, peers.imap());
    a.label = user.name;
    a.name = displayName;
    a.smtpHost = peers.submission().host;
    a.smtpPort = peers.submission().port;
    a.smtpSecurity = kSecurityStartTls;
    return a;
}

}  // namespace kivo::test
