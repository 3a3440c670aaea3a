#pragma once
// The SMTP client of one short connection (RFC 5321 with the EHLO extensions STARTTLS and AUTH): it
// connects, greets, switches to TLS when asked, signs in with PLAIN, LOGIN or XOAUTH2, transfers one
// message and says QUIT when it goes. The message text comes ready from the MIME writer; the envelope
// (sender and every recipient, Bcc included) is given apart. One thread uses it; commands go one at a
// time, each waiting for its reply.

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/conn.h"

namespace kivo {

struct SmtpReply {
    int code = 0;                    // of the reply's last line; 0 when that line starts with no digits
    std::vector<std::string> lines;  // the text of each line after its first four characters
};

class Smtp {
public:
    // Connects (TLS from the first byte for kSecuritySsl), reads the greeting, says EHLO and, for
    // kSecurityStartTls, switches to TLS before anything else is said. `insecure` and `certPin` are the
    // mailbox's certificate setting (see makeTlsLayer). Raises NetError or SmtpError.
    Smtp(const std::string& host, int port, SecurityMode security, int timeoutSec, bool insecure,
         const std::string& certPin = {});
    // Says QUIT without waiting for the answer and closes the connection.
    ~Smtp();
    Smtp(const Smtp&) = delete;
    Smtp& operator=(const Smtp&) = delete;

    // Signs in with the stored password, or with XOAUTH2 when the secret is "xoauth2-token:" and an access
    // token. Nothing is sent to a server that offers no AUTH.
    void login(const std::string& user, const std::string& secret);
    // Transfers one message to every recipient; the first refused recipient ends it. A permanent refusal
    // (5xx to MAIL, RCPT or DATA) raises an SmtpError marked `refused`.
    void send(const std::string& from, const std::vector<std::string>& recipients, const std::string& raw);
    // Transfers one message to every recipient the server takes: a permanent refusal of some (5xx to RCPT)
    // does not keep it from the others, and their refusals ("SMTP error <code>: <text>") are returned.
    // Raises as send does otherwise: when the server takes no recipient (marked `refused`), or answers a
    // RCPT with a passing failure (4xx: nothing is sent, so a retry reaches everybody once).
    std::vector<std::string> sendToEach(const std::string& from, const std::vector<std::string>& recipients,
                                        const std::string& raw);

    void ehlo();
    SmtpReply readReply();
    // Reads one reply; raises SmtpError "SMTP error <code>: <text>" unless its code is accepted.
    SmtpReply expect(std::initializer_list<int> accepted);
    // Sends the line (CRLF added), then expect.
    SmtpReply command(const std::string& line, std::initializer_list<int> accepted);

    std::unique_ptr<Conn> conn;
    std::map<std::string, std::string> ext;  // the last EHLO's extensions: keyword upper-cased -> the rest

    static constexpr size_t kReplyLimit = 1024 * 1024;  // bytes of one reply, all its lines together

private:
    // send without `refusals`, sendToEach with.
    void transfer(const std::string& from, const std::vector<std::string>& recipients, const std::string& raw,
                  std::vector<std::string>* refusals);

    int lastCode_ = 0;  // of the last reply expect() read
};

// The message text as DATA carries it: every line break CRLF, a lone CR a space, a "." at the start of a
// line doubled, and a final CRLF; the end-of-data line ".\r\n" follows.
std::string dataBlock(const std::string& raw);

}  // namespace kivo
