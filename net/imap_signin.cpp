// Opening a connection and signing in.
#include <string_view>

#include "core/error.h"
#include "core/text.h"
#include "net/imap.h"
#include "net/ms_signin.h"
#include "net/sasl.h"

namespace kivo {

Imap::Imap(const std::string& host, int port, SecurityMode security, int timeoutSec, bool insecure,
           const std::string& certPin) {
    // On any failure below, the connection made so far closes with the half-made client.
    conn = Conn::connect(host, port, security == kSecuritySsl, timeoutSec, insecure, certPin);
    // A greeting is one line; PREAUTH is taken like OK.
    const std::string greeting = conn->readLine();
    if (!istartsWith(greeting, "* OK") && !istartsWith(greeting, "* PREAUTH")) {
        throw ImapError("Unexpected IMAP greeting: " + trim(greeting));
    }
    if (security == kSecurityStartTls) {
        command("STARTTLS", true);
        conn->startTls();
    }
    // Capabilities in the greeting or in response codes are not trusted: after STARTTLS only what is
    // said over TLS counts.
    refreshCaps();
}

void Imap::refreshCaps() {
    const ImapReply reply = command("CAPABILITY", true);
    for (const std::string& line : reply.lines) {
        const std::string trimmed = trim(line);
        if (!istartsWith(trimmed, "* CAPABILITY ")) continue;
        caps.clear();
        for (const std::string& word : splitWords(std::string_view(trimmed).substr(13)))
            caps.push_back(upper(word));
    }
}

void Imap::login(const std::string& user, const std::string& secret) {
    // A server that refuses LOGIN has not secured the connection: only a mechanism it offers may carry
    // credentials then.
    const bool loginDisabled = hasCap("LOGINDISABLED");
    const bool tokenSecret = std::string_view(secret).starts_with(kXoauth2SecretPrefix);
    if (loginDisabled && !hasCap(tokenSecret ? "AUTH=XOAUTH2" : "AUTH=PLAIN")) {
        throw ImapError("The server doesn't allow signing in without encryption: use SSL or STARTTLS");
    }
    if (tokenSecret) {
        // A refused token gets an error challenge first, which the engine answers with an empty line.
        const ImapReply reply = command(
            "AUTHENTICATE XOAUTH2 " + saslXoauth2(user, secret.substr(kXoauth2SecretPrefix.size())), false);
        if (reply.status != "OK") throw ImapError("Sign-in refused: " + reply.text);
    } else if (loginDisabled) {
        command({{"AUTHENTICATE PLAIN ", false}, {saslPlain(user, secret), false}}, true);
    } else {
        command({{"LOGIN ", false}, imapString(user), {" ", false}, imapString(secret)}, true);
    }
    refreshCaps();
}

}  // namespace kivo
