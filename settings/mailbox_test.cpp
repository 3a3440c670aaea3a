// "Test & save" of the mailbox form: the mailbox built from the form, its checks, the connection test on a
// worker thread, and what the form does with the result.

#include "settings/mailbox_test.h"

#include <climits>
#include <exception>
#include <optional>

#include "app/app.h"
#include "core/text.h"
#include "net/imap.h"
#include "net/ms_signin.h"
#include "net/ms_signin_config.h"
#include "net/smtp.h"
#include "platform/ui_thread.h"
#include "store/store.h"
#include "ui/wide_text.h"

namespace kivo {

namespace {

// Signs in and logs out.
void signInImap(Store& store, Account& a, int timeoutSec) {
    Imap imap(a.imapHost, a.imapPort, a.imapSecurity, timeoutSec, a.insecure, a.certPin);
    const std::string secret = signInSecret(store, a);
    imap.login(a.username, secret);
    if (a.insecure && a.certPin.empty()) a.certPin = imap.conn->serverCertPin();
}  // the client logs out as it goes

// Signs in and says QUIT (the client's destructor).
void signInSmtp(Store& store, Account& a, int port, SecurityMode security, int timeoutSec) {
    Smtp smtp(a.smtpHost, port, security, timeoutSec, a.insecure, a.smtpCertPin);
    const std::string secret = signInSecret(store, a);
    smtp.login(a.username, secret);
    if (a.insecure && a.smtpCertPin.empty()) a.smtpCertPin = smtp.conn->serverCertPin();
}

// The text of a port field: a whole decimal number, else the default.
int32_t portOf(const std::string& text, int32_t fallback) {
    uint64_t n = 0;
    return parseUint(text, n) && n <= INT32_MAX ? static_cast<int32_t>(n) : fallback;
}

void applyFormTest(App& app, int openedWith, MailboxTest result) {
    // Only the form that asked: not a closed one, nor one opened again since.
    if (app.sheet != kSheetAccountForm || app.formOpenGeneration != openedWith) return;
    app.formBusy = false;
    if (!result.error.empty()) {
        app.formStatus = toWide(result.error);
        app.formStatusError = true;
        app.invalidate();
        return;
    }
    Account& a = result.account;
    const bool adding = a.id == 0;
    try {
        a.id = app.db.saveAccount(a);
        // The certificates accepted while the check is off are those the test signed in with.
        if (a.insecure) {
            if (!a.certPin.empty()) app.db.setCertPin(a.id, a.certPin);
            if (!a.smtpCertPin.empty()) app.db.setSmtpCertPin(a.id, a.smtpCertPin);
        }
    } catch (const std::exception& e) {
        app.formStatus = toWide(e.what());
        app.formStatusError = true;
        app.invalidate();
        return;
    }
    app.retireWatcher(a.id);
    app.retireLanes(a.id);  // the mailbox's lanes stop; their queued jobs are dropped
    app.loadAccounts();
    app.startWatchers();
    app.closeSheet();
    if (adding) {
        app.selectFolder(a.id, "INBOX", false);
        app.toast(result.note.empty() ? u"Mailbox added \u2014 push mail is on" : toWide(result.note), false);
    } else {
        app.toast(result.note.empty() ? u"Mailbox saved" : toWide(result.note), false);
    }
}

}  // namespace

MailboxTest testMailbox(Store& store, Account account, int timeoutSec) {
    MailboxTest out;
    try {
        signInImap(store, account, timeoutSec);
    } catch (const std::exception& e) {
        out.account = std::move(account);
        out.error = std::string("Incoming mail (IMAP): ") + e.what();
        return out;
    }
    std::string smtpError;
    try {
        signInSmtp(store, account, account.smtpPort, account.smtpSecurity, timeoutSec);
    } catch (const std::exception& e) {
        smtpError = e.what();
    }
    if (!smtpError.empty() && account.smtpSecurity == kSecuritySsl && account.smtpPort == 465) {
        try {
            signInSmtp(store, account, 587, kSecurityStartTls, timeoutSec);
            account.smtpPort = 587;
            account.smtpSecurity = kSecurityStartTls;
            out.note = "Port 465 didn't work from this PC (" + smtpError +
                       "), so Kivo switched sending to port 587 with STARTTLS.";
            smtpError.clear();
        } catch (const std::exception& e) {
            smtpError += std::string(" \xE2\x80\x94 port 587 STARTTLS also failed: ") + e.what();
        }
    }
    if (!smtpError.empty()) out.error = "Outgoing mail (SMTP): " + smtpError;
    out.account = std::move(account);
    return out;
}

Account App::accountFromForm() {
    Account a;
    std::optional<Account> stored = formId != 0 ? db.account(formId) : std::nullopt;
    if (stored) a = *stored;
    const std::string storedImapHost = a.imapHost, storedSmtpHost = a.smtpHost;
    a.label = formFieldText("label");
    a.name = formFieldText("name");
    a.email = formFieldText("email");
    const std::string typed = toUtf8(formField("password")->edit.text);  // exactly as typed
    const bool storedMicrosoft = stored && isOAuthBlob(stored->password);
    if (formMsMode)
        a.password = !formMsBlob.empty() ? formMsBlob : storedMicrosoft ? stored->password : std::string();
    else if (!typed.empty() || !stored || storedMicrosoft)
        a.password = typed;
    a.imapHost = formFieldText("imap_host");
    a.imapPort = portOf(formFieldText("imap_port"), 993);
    a.smtpHost = formFieldText("smtp_host");
    a.smtpPort = portOf(formFieldText("smtp_port"), 465);
    a.imapSecurity = formImapSecurity;
    a.smtpSecurity = formSmtpSecurity;
    a.username = formFieldText("username");
    if (a.username.empty()) a.username = a.email;
    a.color = formColor;
    a.signature = toUtf8(formSignature.text);
    if (a.label.empty()) a.label = a.email;
    // A pin belongs to the certificate of a host seen while the check was off (the store forgets it on a
    // save that changes either): the test of a new host connects as a first connection does.
    if (!a.insecure || a.imapHost != storedImapHost) a.certPin.clear();
    if (!a.insecure || a.smtpHost != storedSmtpHost) a.smtpCertPin.clear();
    return a;
}

void App::saveForm() {
    if (formBusy) return;
    Account a = accountFromForm();
    std::u16string problem;
    if (a.email.find('@') == std::string::npos) {
        problem = u"Enter the email address.";
    } else if (a.password.empty()) {
        problem = formMsMode ? u"Sign in with Microsoft first."
                             : u"Enter the password (for Gmail, AOL, Verizon and Yahoo: an app password).";
    } else if (a.imapHost.empty() || a.smtpHost.empty()) {
        problem = u"Enter the IMAP and SMTP servers.";
        formServerOpen = true;
    }
    if (!problem.empty()) {
        formStatus = problem;
        formStatusError = true;
        formScroll = formHeight();  // a form that scrolls shows its status line
        invalidate();
        return;
    }
    formBusy = true;
    formStatus = u"Connecting to " + toWide(a.imapHost) + u"\u2026";
    formStatusError = false;
    invalidate();
    const int openedWith = formOpenGeneration;
    const WindowHandle window = hwnd;
    Store& store = db;
    workers.start([this, window, openedWith, &store, a = std::move(a)](const std::atomic<bool>&) {
        MailboxTest result = testMailbox(store, a);
        // Runs only while the window exists; then it decides whether the form still wants it.
        postToUi(window, [this, openedWith, result = std::move(result)]() mutable {
            applyFormTest(*this, openedWith, std::move(result));
        });
    });
}

}  // namespace kivo
