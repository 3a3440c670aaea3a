// The mail-server fixture itself: what the IMAP and SMTP tests rely on, checked with plain sockets,
// doveadm and Python's smtplib.
#include "tests/peers/mail_peers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

namespace kivo::test {
namespace {

// Sends the command lines (each ended by CRLF) and returns what came back within the time.
std::string talk(const MailEndpoint& endpoint, const std::vector<std::string>& lines,
                 const std::string& until) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(endpoint.port));
    // The host is an IPv4 address in dotted form; no name is looked up here.
    inet_pton(AF_INET, endpoint.host.c_str(), &addr.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        // A failed connection is returned as text, so the caller's searches fail and its failure
        // message shows the cause.
        return "connect failed";
    }
    std::string out;
    // All lines go out at once, without waiting for the answers in between; the tags tell the
    // answers apart afterwards. MSG_NOSIGNAL keeps a connection closed by the server from ending
    // the test process with SIGPIPE.
    for (const auto& line : lines) {
        std::string data = line + "\r\n";
        send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    }
    // The steady clock keeps the limit at five seconds even if the system time is changed
    // meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (out.find(until) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        // Waiting in slices of 100 ms brings the loop back to its deadline check when the server
        // stays silent.
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[4096];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        // Zero means the server closed the connection, a negative result an error; either way the
        // text received so far is returned.
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return out;
}

TEST(MailPeers, ImapListenersOfferWhatTheirNamesSay) {
    MailPeers& peers = MailPeers::shared();
    // Each listener must show one capability and lack another, so two listeners mixed up would
    // fail.
    struct Case {
        MailEndpoint endpoint;
        const char* offered;
        const char* absent;
    } cases[] = {
        {peers.imap(), "AUTH=PLAIN", "LOGINDISABLED"},
        {peers.imapStrict(), "LOGINDISABLED", "AUTH=PLAIN"},
        {peers.imapFallback(), "STARTTLS", "LITERAL+"},
    };
    for (const auto& c : cases) {
        // The answer to the last command ends the wait, so the capability list has already arrived
        // by then.
        std::string reply = talk(c.endpoint, {"a CAPABILITY", "b LOGOUT"}, "b OK");
        SCOPED_TRACE(c.endpoint.host + ":" + std::to_string(c.endpoint.port) + "\n" + reply);
        // A search backwards from position 0 matches only at the start: the greeting must come
        // first.
        EXPECT_EQ(reply.rfind("* OK", 0), 0u);
        EXPECT_NE(reply.find(c.offered), std::string::npos);
        EXPECT_EQ(reply.find(c.absent), std::string::npos);
    }
}

TEST(MailPeers, UsersSignInAndSeeTheSpecialUseFolders) {
    MailPeers& peers = MailPeers::shared();
    MailUser fresh = peers.addUser();
    // A user added at run time must get the same folders as the fixed one.
    for (const MailUser& user : {MailPeers::alice(), fresh}) {
        std::string reply = talk(peers.imap(),
                                 {"a LOGIN " + user.name + " " + user.password,
                                  "b LIST \"\" \"*\" RETURN (SPECIAL-USE)", "c LOGOUT"},
                                 "c OK");
        SCOPED_TRACE(reply);
        EXPECT_NE(reply.find("a OK"), std::string::npos);
        // Each text runs from the last attribute over the delimiter to the name, so it ties the
        // folder to its special use; the name alone would not prove that.
        for (const char* folder : {"\\Sent) \"/\" Sent", "\\Drafts) \"/\" Drafts", "\\Trash) \"/\" Trash",
                                   "\\Junk) \"/\" Junk", "\\Archive) \"/\" Archive"}) {
            EXPECT_NE(reply.find(folder), std::string::npos) << folder;
        }
    }
    // LOGOUT is still answered after the refused login, so the wait ends at its tag instead of the
    // time limit.
    std::string wrong = talk(peers.imap(), {"a LOGIN alice wrong", "b LOGOUT"}, "b OK");
    EXPECT_NE(wrong.find("a NO"), std::string::npos) << wrong;
}

TEST(MailPeers, DoveadmPlaysAnotherClient) {
    MailPeers& peers = MailPeers::shared();
    // The server is shared between tests; a user of its own keeps this mailbox free of their
    // messages.
    MailUser user = peers.addUser();
    peers.saveMessage(user, "Archive", "From: a@example.test\r\nSubject: seeded by doveadm\r\n\r\nbody\r\n");
    std::string fetched =
        peers.doveadm({"fetch", "-u", user.name, "hdr.subject", "mailbox", "Archive", "ALL"});
    EXPECT_NE(fetched.find("seeded by doveadm"), std::string::npos) << fetched;
}

TEST(MailPeers, SubmissionDeliversIntoDovecot) {
    MailPeers& peers = MailPeers::shared();
    const std::string script = peers.dir() + "/send.py";
    // The unnamed stream is closed at the end of this statement, so the script is complete on disk
    // before Python starts. It sends one message through each port, first with STARTTLS and then
    // with TLS from the start, and checks the certificate against the fixture's CA both times.
    std::ofstream(script)
        << "import smtplib, ssl, sys\n"
           "ctx = ssl.create_default_context(cafile=sys.argv[1])\n"
           "for port, implicit in ((int(sys.argv[2]), False), (int(sys.argv[3]), True)):\n"
           "    s = smtplib.SMTP_SSL('localhost', port, context=ctx, timeout=20) if implicit "
           "else smtplib.SMTP('localhost', port, timeout=20)\n"
           "    if not implicit: s.starttls(context=ctx)\n"
           "    s.login('alice', 'alice-pw')\n"
           "    s.sendmail('alice@example.test', ['carol@example.test'],\n"
           "        'Subject: via port %d\\r\\n\\r\\nhello\\r\\n' % port)\n"
           "    s.quit()\n";
    // The time limit keeps a hanging server from blocking the test run; the script's output goes
    // to send.log.
    const std::string command = "timeout 60 /usr/bin/python3 " + script + " " + peers.caFile() + " " +
                                std::to_string(peers.submission().port) + " " +
                                std::to_string(peers.submissions().port) + " >" + peers.dir() +
                                "/send.log 2>&1";
    // An exception in the script gives a nonzero exit status, so this covers the TLS handshake,
    // the login and the sending on both ports.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // Delivery by LMTP follows the accepted DATA within moments.
    std::string subjects;
    // Up to 100 rounds with a pause of 100 ms, so about ten seconds at least before giving up.
    // Both subjects must be there, as the two messages may arrive at different times.
    for (int i = 0; i < 100; ++i) {
        subjects = peers.doveadm({"fetch", "-u", "carol", "hdr.subject", "mailbox", "INBOX", "ALL"});
        if (subjects.find("via port " + std::to_string(peers.submission().port)) != std::string::npos &&
            subjects.find("via port " + std::to_string(peers.submissions().port)) != std::string::npos) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The loop also ends when time runs out, so the result is checked here, where a failure prints
    // the subjects found.
    EXPECT_NE(subjects.find("via port " + std::to_string(peers.submission().port)), std::string::npos)
        << subjects;
    EXPECT_NE(subjects.find("via port " + std::to_string(peers.submissions().port)), std::string::npos)
        << subjects;
}

}  // namespace
}  // namespace kivo::test
