#include "net/smtp_submit.h"

#include <utility>

#include "net/ms_signin.h"
#include "net/smtp.h"
#include "store/store.h"

namespace kivo {

std::unique_ptr<Smtp> signedInSmtp(Store& store, Account account, int timeoutSec) {
    auto smtp = std::make_unique<Smtp>(account.smtpHost, account.smtpPort, account.smtpSecurity, timeoutSec,
                                       account.insecure, account.smtpCertPin);
    smtp->login(account.username, signInSecret(store, account));
    // With the check off, the first server that let us sign in is the one accepted from now on.
    if (account.insecure && account.smtpCertPin.empty() && account.id != 0) {
        const std::string pin = smtp->conn->serverCertPin();
        if (!pin.empty()) store.setSmtpCertPin(account.id, pin);
    }
    return smtp;
}

void submitMessage(Store& store, Account account, const std::string& sender,
                   const std::vector<std::string>& recipients, const std::string& raw, int timeoutSec) {
    signedInSmtp(store, std::move(account), timeoutSec)->send(sender, recipients, raw);
}

}  // namespace kivo
