#pragma once
// One finished message handed to a mailbox's SMTP server: a connection of its own with the mailbox's
// host, port, security mode and certificate setting, signing in with its secret (the saved password, or a
// current Microsoft access token), the envelope and the message, then QUIT. With the certificate check off,
// the first connection that signs in pins the server's certificate for the mailbox (Store::setSmtpCertPin).
//
//   submitMessage(store, *store.account(id), account.email, {"bob@example.test"}, built.raw, 60);

#include <memory>
#include <string>
#include <vector>

#include "core/account.h"

namespace kivo {

class Smtp;
class Store;

// A connection to the mailbox's SMTP server, signed in; with the certificate check off and no pin yet, the
// server's certificate is pinned for a saved mailbox. Raises the client's errors (NetError, SmtpError,
// Error) with their messages for the user.
std::unique_ptr<Smtp> signedInSmtp(Store& store, Account account, int timeoutSec);

// Raises the client's errors (NetError, SmtpError, Error) with their messages for the user.
void submitMessage(Store& store, Account account, const std::string& sender,
                   const std::vector<std::string>& recipients, const std::string& raw, int timeoutSec);

}  // namespace kivo
