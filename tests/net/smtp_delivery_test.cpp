// Sending through a real Postfix that signs in through Dovecot and delivers into Dovecot's Maildirs:
// what each recipient finds, and the failures a real server gives. One program, one pair of servers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "core/error.h"
#include "core/text.h"
#include "net/mime_writer.h"
#include "net/smtp.h"
#include "tests/net/python_mime_reader.h"
#include "tests/peers/mail_peers.h"
#include "tests/peers/maildir.h"
#include "tests/support/error_text.h"
#include "tests/support/read_file.h"

namespace kivo {
namespace {

using nlohmann::json;
using test::MailPeers;
using test::MailUser;
using Clock = std::chrono::steady_clock;

// The delivered copy of the message in the user's inbox; empty when none came in time.
std::string deliveredCopy(const MailUser& user, const std::string& messageId) {
    return test::deliveredCopy(MailPeers::shared(), user, messageId);
}

// Lets text that arrives with CRLF line ends compare equal to text typed with LF, so a comparison
// made this way says nothing about which line end was delivered.
std::string withoutCr(const std::string& text) {
    return replaceAll(text, "\r", "");
}

class SmtpDelivery : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. The peers come first because the CA file's
    // path is taken from them; the 1 makes setenv replace a value already set.
    static void SetUpTestSuite() {
        MailPeers& peers = MailPeers::shared();
        setenv("SSL_CERT_FILE", peers.caFile().c_str(), 1);  // before the first TLS connection
    }
    static MailPeers& peers() { return MailPeers::shared(); }
};

TEST_F(SmtpDelivery, ToCcAndBccEachReachTheirMailboxAsTyped) {
    const MailUser& alice = MailPeers::alice();
    const MailUser& bob = MailPeers::bob();
    const MailUser& carol = MailPeers::carol();
    const MailUser& erika = MailPeers::eightBit();

    OutgoingMessage m;
    // The literal is split before "bing" because a hex escape takes every hex digit that follows
    // it, and b is one.
    m.fromName =
        "Alice \xc3\x86r\xc3\xb8sk\xc3\xb8"
        "bing";
    m.fromEmail = alice.address;
    m.to = {{"Bob Dupr\xc3\xa9", bob.address}};
    m.cc = {{"Lee, Carol", carol.address}};
    m.bcc = {{"Erika M\xc3\xbcller", erika.address}};
    m.subject =
        "Re: \xe4\xbc\x9a\xe8\xad\xb0 \xe2\x80\x94 caf\xc3\xa9 at 10:30 \xf0\x9f\x8e\x89 and a long tail of "
        "words";
    // Besides the dots, the line starting with "From " and the trailing space of "-- " have to
    // come through unchanged, as some mail software alters or trims such lines.
    m.text = "Hi all,\n.\n..two dots\n. a dot and a space\nFrom the caf\xc3\xa9\n\n-- \nAlice\n";
    m.html = "<p>Hi all,</p>\n<p>.</p>";
    std::string pdf;
    // 37 is odd, so any 256 bytes in a row hold each byte value once: 0, 37, 74 and so on,
    // wrapping to 3 at i = 7. That puts NUL, CR and LF into the attachment.
    for (int i = 0; i < 70000; ++i) pdf += static_cast<char>((i * 37) % 256);
    m.attachments = {
        {"\xc3\x9c"
         "bersicht \xe4\xbc\x9a\xe8\xad\xb0.pdf",
         "application/pdf", pdf}};
    BuiltMessage built = buildMessage(m);  // the copy to send: no Bcc header

    {
        Smtp smtp(peers().submission().host, peers().submission().port, kSecurityStartTls, 20, false);
        smtp.login(alice.name, alice.password);
        // Erika is reached only through this envelope list, since the headers don't name her.
        smtp.send(alice.address, {bob.address, carol.address, erika.address}, built.raw);
    }

    std::vector<std::string> copies;
    for (const MailUser* user : {&bob, &carol, &erika}) {
        // The order bob, carol, erika matters: the check below takes indexes 0 and 1 as the To and
        // Cc copies.
        copies.push_back(deliveredCopy(*user, built.messageId));
        ASSERT_FALSE(copies.back().empty()) << user->name << " got nothing";
    }
    // Nothing in the copies of To and Cc tells them of the Bcc recipient.
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(test::readFile(copies[i]).find("erika"), std::string::npos) << copies[i];

    json seen = test::readWithPython(copies);
    ASSERT_TRUE(seen.is_array()) << seen.dump().substr(0, 1000);
    for (const json& copy : seen) {
        const json& h = copy["headers"];
        EXPECT_TRUE(copy["defects"].empty()) << copy["defects"].dump();
        EXPECT_EQ(h["subject"].get<std::string>(), m.subject);
        EXPECT_EQ(h["from"], json::parse(R"([[")" + m.fromName + R"(", "alice@example.test"]])"));
        EXPECT_EQ(h["to"][0][0].get<std::string>(), "Bob Dupr\xc3\xa9");
        EXPECT_EQ(h["cc"][0][0].get<std::string>(), "Lee, Carol");
        EXPECT_TRUE(h["bcc"].is_null());
        // Looks through all header names in lower case, so a Bcc header in any spelling is found,
        // in Erika's own copy too.
        for (const auto& name : h["header_names"]) EXPECT_NE(lower(name.get<std::string>()), "bcc");
        EXPECT_EQ(copy["tree"],
                  "multipart/mixed(multipart/alternative(text/plain,text/html),application/pdf)");
        const json& parts = copy["parts"];
        // Fatal, because parts 0 and 2 are read by index below: 0 is the plain text, 1 the HTML, 2
        // the PDF.
        ASSERT_EQ(parts.size(), 3u);
        // A line that is only "." (or starts with one) survives the transfer's dot-stuffing.
        EXPECT_EQ(withoutCr(test::fromHex(parts[0]["payload_hex"].get<std::string>())), withoutCr(m.text));
        EXPECT_EQ(parts[2]["payload_hex"].get<std::string>(), test::hex(pdf));
        EXPECT_EQ(parts[2]["filename_word"].get<std::string>(), m.attachments[0].name);
        EXPECT_EQ(parts[2]["filename_star"].get<std::string>(), m.attachments[0].name);
    }
}

TEST_F(SmtpDelivery, ImplicitTlsDeliversAndWrongPasswordIsRefused) {
    const MailUser& bob = MailPeers::bob();
    auto endpoint = peers().submissions();
    {
        Smtp smtp(endpoint.host, endpoint.port, kSecuritySsl, 20, false);
        // rfind(prefix, 0) tries position 0 only, so a result of 0 means the error starts with
        // this text; the server's wording after the code is left open.
        EXPECT_EQ(test::errorText([&] {
                      smtp.login(bob.name, "not-" + bob.password);
                  }).rfind("SMTP error 535: ", 0),
                  0u);
    }
    OutgoingMessage m;
    m.fromEmail = bob.address;
    m.to = {{"", MailPeers::alice().address}};
    m.subject = "over implicit TLS";
    BuiltMessage built = buildMessage(m);
    {
        Smtp smtp(endpoint.host, endpoint.port, kSecuritySsl, 20, false);
        smtp.login(bob.name, bob.password);
        smtp.send(bob.address, {MailPeers::alice().address}, built.raw);
    }
    EXPECT_FALSE(deliveredCopy(MailPeers::alice(), built.messageId).empty());
}

TEST_F(SmtpDelivery, RefusedRecipientGivesTheServersWords) {
    const MailUser& carol = MailPeers::carol();
    Smtp smtp(peers().submissions().host, peers().submissions().port, kSecuritySsl, 20, false);
    smtp.login(carol.name, carol.password);
    std::string error =
        test::errorText([&] { smtp.send(carol.address, {"nobody@example.test"}, "Subject: x\r\n\r\nx"); });
    EXPECT_EQ(error.rfind("SMTP error 550: ", 0), 0u) << error;
    // Postfix repeats the address in its answer, so finding it shows that the server's text, and
    // not just the code, reaches the caller.
    EXPECT_NE(error.find("nobody@example.test"), std::string::npos) << error;
}

TEST_F(SmtpDelivery, NoStartTlsOfferedMeansNoCredentialsInTheClear) {
    auto endpoint = peers().submissionCleartext();
    {
        // The server offers AUTH without TLS: a client that went on would sign in in the clear.
        Smtp plain(endpoint.host, endpoint.port, kSecurityNone, 20, false);
        EXPECT_TRUE(plain.ext.count("AUTH"));
        EXPECT_FALSE(plain.ext.count("STARTTLS"));
    }
    // The constructor itself throws, so there is no object on which login() could be called with a
    // password.
    EXPECT_EQ(test::errorText([&] { Smtp smtp(endpoint.host, endpoint.port, kSecurityStartTls, 20, false); }),
              "The SMTP server doesn't offer STARTTLS");
    // Postfix's own count of what each connection said (the fixture's probe of the port said nothing): the
    // second one said EHLO and nothing else.
    const std::string log = peers().dir() + "/postfix/postfix.log";
    std::vector<std::string> disconnects;
    // Postfix logs a disconnect in its own time, so the file is read again every 50 ms until both
    // lines are there or 10 seconds have passed.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (disconnects.size() < 2 && Clock::now() < deadline) {
        // Each round reads the log from the start; without the clear, one line seen twice would
        // pass for two connections.
        disconnects.clear();
        for (const auto& line : split(test::readFile(log), '\n'))
            if (line.find("postfix/cleartext/smtpd") != std::string::npos &&
                line.find(" disconnect from ") != std::string::npos &&
                line.find(" ehlo=") != std::string::npos)
                disconnects.push_back(line);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Needs exactly two, so another test in this program that said EHLO on this port would upset
    // the count.
    ASSERT_EQ(disconnects.size(), 2u);
    // Later disconnects are logged further down, so index 1 is the STARTTLS attempt: one EHLO out
    // of one command in all.
    EXPECT_NE(disconnects[1].find(" ehlo=1 commands=1"), std::string::npos) << disconnects[1];
    EXPECT_EQ(disconnects[1].find("auth"), std::string::npos) << disconnects[1];
}

}  // namespace
}  // namespace kivo
