#include "net/smtp.h"

#include <algorithm>

#include "core/base64.h"
#include "core/error.h"
#include "core/text.h"
#include "net/ms_signin.h"
#include "net/recipients.h"
#include "net/sasl.h"

namespace kivo {

namespace {

std::string replyText(const SmtpReply& reply) {
    return join(reply.lines, " ");
}

}  // namespace

Smtp::Smtp(const std::string& host, int port, SecurityMode security, int timeoutSec, bool insecure,
           const std::string& certPin) {
    // A failure below leaves the constructor without QUIT: the connection simply closes.
    conn = Conn::connect(host, port, security == kSecuritySsl, timeoutSec, insecure, certPin);
    expect({220});
    ehlo();
    if (security == kSecurityStartTls) {
        if (!ext.count("STARTTLS")) throw SmtpError("The SMTP server doesn't offer STARTTLS");
        command("STARTTLS", {220});
        conn->startTls();
        ehlo();  // what the server offers over TLS replaces what it said in the clear
    }
}

Smtp::~Smtp() {
    if (!conn) return;
    conn->timeoutSec = 3;
    try {
        conn->sendAll("QUIT\r\n");
    } catch (...) {
        // The conversation is over either way.
    }
}

void Smtp::ehlo() {
    SmtpReply reply = command("EHLO localhost", {250});
    ext.clear();
    for (size_t i = 1; i < reply.lines.size(); ++i) {
        std::string line = trim(reply.lines[i], kWhitespace);
        size_t space = line.find(' ');
        std::string keyword = upper(line.substr(0, space));
        ext[keyword] = space == std::string::npos ? std::string() : line.substr(space + 1);
    }
}

SmtpReply Smtp::readReply() {
    SmtpReply reply;
    size_t total = 0;
    for (;;) {
        std::string line = conn->readLine();
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        // A server that never ends its reply would otherwise hold the send forever.
        total += line.size();
        if (total > kReplyLimit) throw SmtpError("The SMTP server's reply is too long");
        reply.lines.push_back(line.size() > 4 ? line.substr(4) : std::string());
        if (line.size() > 3 && line[3] == '-') continue;
        reply.code = static_cast<int>(toUint(std::string_view(line).substr(0, 3), 0));
        return reply;
    }
}

SmtpReply Smtp::expect(std::initializer_list<int> accepted) {
    SmtpReply reply = readReply();
    lastCode_ = reply.code;
    if (std::find(accepted.begin(), accepted.end(), reply.code) == accepted.end())
        throw SmtpError("SMTP error " + std::to_string(reply.code) + ": " + replyText(reply));
    return reply;
}

SmtpReply Smtp::command(const std::string& line, std::initializer_list<int> accepted) {
    conn->sendAll(line + "\r\n");
    return expect(accepted);
}

void Smtp::login(const std::string& user, const std::string& secret) {
    // Credentials go only to a server that asked for them: one that offers no AUTH (for one, a server
    // that hides AUTH until STARTTLS) never sees them, whatever the mechanism.
    auto offered = ext.find("AUTH");
    std::string mechanisms = offered == ext.end() ? std::string() : upper(offered->second);
    if (trim(mechanisms, kWhitespace).empty()) return;

    if (std::string_view(secret).starts_with(kXoauth2SecretPrefix)) {
        conn->sendAll("AUTH XOAUTH2 " + saslXoauth2(user, secret.substr(kXoauth2SecretPrefix.size())) +
                      "\r\n");
        SmtpReply reply = readReply();
        if (reply.code == 334) {  // the server's error challenge: an empty line ends the exchange
            conn->sendAll("\r\n");
            reply = readReply();
        }
        if (reply.code != 235)
            throw SmtpError("SMTP sign-in refused (" + std::to_string(reply.code) + "): " + replyText(reply));
        return;
    }
    if (mechanisms.find("PLAIN") != std::string::npos) {
        command("AUTH PLAIN " + saslPlain(user, secret), {235});
    } else if (mechanisms.find("LOGIN") != std::string::npos) {
        command("AUTH LOGIN", {334});
        command(base64Encode(user), {334});
        command(base64Encode(secret), {235});
    } else {
        throw SmtpError("No supported SMTP sign-in method (server offers: " + mechanisms + ")");
    }
}

std::string dataBlock(const std::string& raw) {
    std::string out;
    out.reserve(raw.size() + raw.size() / 50 + 8);
    const char* p = raw.data();
    const char* end = p + raw.size();
    bool lineStart = true;
    while (p < end) {
        if (lineStart && *p == '.') out += '.';
        // Copy the run of ordinary bytes up to the next CR or LF at once.
        const char* stop = p;
        while (stop < end && *stop != '\r' && *stop != '\n') ++stop;
        out.append(p, stop);
        if (stop == end) break;
        if (*stop == '\n' || (stop + 1 < end && stop[1] == '\n')) {
            out += "\r\n";
            p = stop + (*stop == '\n' ? 1 : 2);
            lineStart = true;
        } else {  // a lone CR
            out += ' ';
            p = stop + 1;
            lineStart = false;
        }
    }
    if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) out += "\r\n";
    out += ".\r\n";
    return out;
}

void Smtp::transfer(const std::string& from, const std::vector<std::string>& recipients,
                    const std::string& raw, std::vector<std::string>* refusals) {
    if (recipients.empty()) throw SmtpError("No recipients");
    // Every address is checked before the first command, so a bad one sends nothing at all.
    checkAddress(from);
    for (const auto& recipient : recipients) checkAddress(recipient);
    // A permanent answer to any of these refuses the message itself, so the error says so.
    auto refusable = [&](auto&& step) {
        try {
            step();
        } catch (const SmtpError& e) {
            if (e.refused || lastCode_ < 500 || lastCode_ > 599) throw;
            throw SmtpError(e.what(), true);
        }
    };
    refusable([&] { command("MAIL FROM:<" + from + ">", {250}); });
    size_t accepted = 0;
    for (const auto& recipient : recipients) {
        if (!refusals) {
            refusable([&] { command("RCPT TO:<" + recipient + ">", {250, 251}); });
            continue;
        }
        conn->sendAll("RCPT TO:<" + recipient + ">\r\n");
        SmtpReply reply = readReply();
        if (reply.code == 250 || reply.code == 251) {
            ++accepted;
            continue;
        }
        const std::string text = "SMTP error " + std::to_string(reply.code) + ": " + replyText(reply);
        // A passing failure stops everything, so that a retry reaches every recipient exactly once.
        if (reply.code < 500 || reply.code > 599) throw SmtpError(text);
        refusals->push_back(text);
    }
    if (refusals && accepted == 0) throw SmtpError(refusals->front(), true);
    refusable([&] { command("DATA", {354}); });
    conn->sendAll(dataBlock(raw));
    refusable([&] { expect({250}); });
}

void Smtp::send(const std::string& from, const std::vector<std::string>& recipients, const std::string& raw) {
    transfer(from, recipients, raw, nullptr);
}

std::vector<std::string> Smtp::sendToEach(const std::string& from, const std::vector<std::string>& recipients,
                                          const std::string& raw) {
    std::vector<std::string> refusals;
    transfer(from, recipients, raw, &refusals);
    return refusals;
}

}  // namespace kivo
