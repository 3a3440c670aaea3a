#include "calendar/smtp_send_raw.h"

#include "core/error.h"
#include "core/text.h"
#include "net/mime_writer.h"
#include "net/ms_signin.h"
#include "net/smtp.h"
#include "store/store.h"

namespace kivo {

void smtpSendRaw(Store& store, const Account& mailbox, const BuiltMessage& message,
                 const std::vector<std::string>& recipients) {
    if (mailbox.kind == "server") throw Error("a server mailbox sends from the server");
    Account account = mailbox;
    Smtp smtp(account.smtpHost, account.smtpPort, account.smtpSecurity, 60, account.insecure,
              account.smtpCertPin);
    smtp.login(account.username, signInSecret(store, account));
    // With the check off, the first server that let us sign in is the one accepted from now on.
    if (account.insecure && account.smtpCertPin.empty() && account.id != 0) {
        const std::string pin = smtp.conn->serverCertPin();
        if (!pin.empty()) store.setSmtpCertPin(account.id, pin);
    }
    const std::vector<std::string> refusals = smtp.sendToEach(account.email, recipients, message.raw);
    // The others have it; the refused ones never will from a retry.
    if (!refusals.empty()) throw SmtpError(join(refusals, "; "), true);
}

}  // namespace kivo
