#pragma once
// Testing a mailbox before it is stored: signing in to its IMAP server and then to its SMTP server with the
// very same settings and secret, and, when implicit TLS on port 465 does not work, trying port 587 with
// STARTTLS once.

#include <string>

#include "core/account.h"

namespace kivo {

class Store;

struct MailboxTest {
    // The mailbox as tested: port 587 with STARTTLS after a fallback that worked; with the certificate check
    // off, the pins of the certificates that led to the sign-ins (the first connections of the mailbox).
    Account account;
    std::string error;  // empty when both servers took the sign-in
    std::string note;   // says so when sending moved to port 587
};

// Runs on a worker thread; each connection gets `timeoutSec`. Reaches the store only to renew a Microsoft
// sign-in.
MailboxTest testMailbox(Store& store, Account account, int timeoutSec = 20);

}  // namespace kivo
