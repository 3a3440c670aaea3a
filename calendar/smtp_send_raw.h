#pragma once
// The calendar's mailer on this PC: one calendar mail sent over the mailbox's own SMTP server.

#include <string>
#include <vector>

#include "core/account.h"

namespace kivo {

class Store;
struct BuiltMessage;

// Sends the message's text from the mailbox (envelope sender its address) to the bare addresses, within
// 60 seconds per wait; with the certificate check off, the first server that signs in is pinned for the
// mailbox. Addresses the server refuses for good do not keep the message from the others: it goes to
// them, and then an SmtpError marked `refused` names the refusals. Raises Error "a server mailbox sends
// from the server" for a Kivo server mailbox (before any connection), and the connection's NetError or
// SmtpError.
void smtpSendRaw(Store& store, const Account& mailbox, const BuiltMessage& message,
                 const std::vector<std::string>& recipients);

}  // namespace kivo
