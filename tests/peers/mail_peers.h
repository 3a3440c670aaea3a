#pragma once
// Real mail servers on loopback for the tests: Dovecot (IMAP, IMAPS, LMTP) and Postfix (submission with
// STARTTLS and with implicit TLS, signing in through Dovecot and delivering into it), started from
// configurations in a temporary folder on free ports and stopped by the fixture. Nothing is read from or
// written to the machine's own mail set-up.
//
// A test program starts them once through MailPeers::shared() (the program should be a WHOLE test:
// Dovecot takes a second to stop) and every test uses its own folders or its own user (addUser).

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace kivo::test {

class ChildProcess;
class TempDir;

struct MailEndpoint {
    std::string host;
    int port = 0;
};

struct MailUser {
    std::string name;  // what the client signs in with
    std::string password;
    std::string address;  // name@example.test
};

// How Dovecot lays out a user's folders.
enum class MailLayout {
    Slash,     // folders beside INBOX, separator "/", with Drafts, Sent, Trash, Junk and Archive flagged
    InboxDot,  // every folder below INBOX ("INBOX.Sent"), separator ".", no special-use folders
};

struct MailPeersOptions {
    bool postfix = true;  // also start Postfix
    MailLayout layout = MailLayout::Slash;
    std::string extraDovecotConfig{};  // appended to dovecot.conf (for example an oauth2 passdb)
    // When set, XOAUTH2 and OAUTHBEARER sign-ins too, with the tokens this introspection endpoint
    // (RFC 7662, plain http on loopback) calls active for the user.
    std::string oauthIntrospectionUrl{};
    // Postfix also takes STARTTLS submission on port 587 of a loopback address of its own, on whose port
    // 465 nothing listens (see standardSubmission).
    bool standardPorts = false;
};

class MailPeers {
public:
    // The instance of this test program: started on first use, stopped when the program exits.
    static MailPeers& shared();
    // A second instance of this test program with the InboxDot layout and no Postfix, started on first use.
    static MailPeers& inboxDot();
    // Dovecot alone (no Postfix), for a program that sends no mail: started on first use.
    static MailPeers& dovecotOnly();

    explicit MailPeers(MailPeersOptions options = {});
    ~MailPeers();
    MailPeers(const MailPeers&) = delete;
    MailPeers& operator=(const MailPeers&) = delete;

    // The instance's folder (configs, logs, Maildirs), and the root of the test CA (tests/support) that
    // issued the servers' certificate. Clients trust it through SSL_CERT_FILE (TestCa::trust).
    const std::string& dir() const { return dir_; }
    const std::string& caFile() const;

    // IMAP with STARTTLS on 127.0.0.1. Dovecot counts a client on its own address as secure, so it
    // offers AUTH=PLAIN and LOGIN before STARTTLS here.
    MailEndpoint imap() const { return {"127.0.0.1", imapPort_}; }
    // IMAP with STARTTLS on 127.0.0.2: LOGINDISABLED and no AUTH= until STARTTLS, as over a network.
    MailEndpoint imapStrict() const { return {"127.0.0.2", imapStrictPort_}; }
    // IMAP with implicit TLS.
    MailEndpoint imaps() const { return {"127.0.0.1", imapsPort_}; }
    // Implicit TLS on 127.0.0.4, advertising LOGINDISABLED with AUTH=PLAIN: a server that wants SASL.
    MailEndpoint imapsSasl() const { return {"127.0.0.4", imapsSaslPort_}; }
    // The same server without MOVE, UIDPLUS, LITERAL+ and SPECIAL-USE (127.0.0.3, LOGINDISABLED until
    // STARTTLS like imapStrict).
    MailEndpoint imapFallback() const { return {"127.0.0.3", imapFallbackPort_}; }
    MailEndpoint imapsFallback() const { return {"127.0.0.3", imapsFallbackPort_}; }
    // The full server without IDLE in its capabilities (127.0.0.5, LOGINDISABLED until STARTTLS), for
    // clients that must fall back to polling.
    MailEndpoint imapNoIdle() const { return {"127.0.0.5", imapNoIdlePort_}; }
    // Postfix: submission with STARTTLS (required; AUTH only after it) and with implicit TLS.
    MailEndpoint submission() const { return {"127.0.0.1", submissionPort_}; }
    MailEndpoint submissions() const { return {"127.0.0.1", submissionsPort_}; }
    // Postfix offering AUTH in the clear and no STARTTLS (its log names it "postfix/cleartext").
    MailEndpoint submissionCleartext() const { return {"127.0.0.1", submissionCleartextPort_}; }
    // With standardPorts: submission with STARTTLS (like submission()) on port 587 of an address of its
    // own (127.0.x.y, in its certificate), where port 465 is closed.
    MailEndpoint standardSubmission() const { return {standardAddress_, 587}; }
    // The lines Postfix has logged so far (every service's connections among them).
    std::string postfixLog() const;

    // Users that both servers know (Postfix delivers to these addresses only).
    static const MailUser& alice();
    static const MailUser& bob();
    static const MailUser& carol();
    static const MailUser& quoted();    // password with a double quote, a backslash and a space
    static const MailUser& eightBit();  // password with bytes above 0x7F (UTF-8)

    // A user nobody has used yet, with an empty mailbox, for a test that needs one of its own (IMAP
    // only: Postfix does not deliver to it). Forty are ready.
    MailUser addUser();

    // "Another client": doveadm on this instance.
    std::string doveadm(const std::vector<std::string>& args, const std::string& input = {}) const;
    void saveMessage(const MailUser& user, const std::string& folder, const std::string& raw) const;

    // From now on Dovecot keeps what the user's new IMAP sessions send and receive.
    void recordSessions(const MailUser& user) const;
    // Everything the user's recorded sessions sent, session after session in the order they began.
    std::string commandsFrom(const MailUser& user) const;

    // The IMAP processes serving a user (found by their process titles), for tests that freeze one.
    std::vector<pid_t> imapProcesses(const MailUser& user) const;

    // An outage: Dovecot and its sessions end at once (connections drop without a BYE, nothing listens),
    // and later Dovecot starts again on the same ports with the same mail. Only for an instance of the
    // test's own.
    void stopDovecot();
    void startDovecot();

private:
    void start(const MailPeersOptions& options);
    void stop();
    void writeConfigs(const MailPeersOptions& options);
    void preparePostfix();
    void launchDovecot();
    void waitUntilListening();

    std::unique_ptr<TempDir> folder_;
    std::string dir_;
    bool postfix_ = false;
    int imapPort_ = 0, imapStrictPort_ = 0, imapsPort_ = 0, imapsSaslPort_ = 0, imapFallbackPort_ = 0;
    int imapsFallbackPort_ = 0, imapNoIdlePort_ = 0;
    int submissionPort_ = 0, submissionsPort_ = 0, submissionCleartextPort_ = 0;
    std::string standardAddress_;
    std::unique_ptr<ChildProcess> dovecot_;
    std::unique_ptr<ChildProcess> postfixMaster_;
    int nextUser_ = 0;
};

}  // namespace kivo::test
