#include "net/smtp_submit.h"

#include "net/ms_signin.h"
#include "net/smtp.h"
#include "store/store.h"

namespace kivo {

void submitMessage(Store& store, Account account, const std::string& sender,
                   const std::vector<std::string>& recipients, const std::string& raw, int timeoutSec) {
    Smtp smtp(account.smtpHost, account.smtpPort, account.smtpSecurity, timeoutSec, account.insecure,
              account.smtpCertPin);
    smtp.login(account.username, signInSecret(store, account));
    if (account.insecure && account.smtpCertPin.empty() && account.id != 0) {
        const std::string pin = smtp.conn->serverCertPin();
        if (!pin.empty()) store.setSmtpCertPin(account.id, pin);
    }
    smtp.send(sender, recipients, raw);
}

}  // namespace kivo
