// The SMTP client's conversation, against scripted peers that show exactly what went over the wire.
// Real delivery through Postfix is in smtp_delivery_test.cpp.
#include "net/smtp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base64.h"
#include "core/error.h"
#include "tests/servers/scripted_peer.h"
#include "tests/support/error_text.h"

namespace kivo {
namespace {

using test::ScriptedPeer;
namespace peer = test::peer;

const std::string kGreeting = "220 mail.example.test ESMTP\r\n";

// A greeting and an EHLO answer with these extension lines, then the rest of the script.
std::vector<test::PeerStep> afterEhlo(const std::vector<std::string>& extensions,
                                      std::vector<test::PeerStep> rest) {
    std::string reply;
    std::vector<std::string> lines = {"mail.example.test greets localhost"};
    lines.insert(lines.end(), extensions.begin(), extensions.end());
    // Every line but the last has a dash after the code, which tells the client that more follows.
    // {"SIZE 1000"} gives "250-mail.example.test greets localhost" and "250 SIZE 1000"; with no
    // extensions the greeting line is itself the last.
    for (size_t i = 0; i < lines.size(); ++i)
        reply += (i + 1 < lines.size() ? "250-" : "250 ") + lines[i] + "\r\n";
    std::vector<test::PeerStep> script = {peer::send(kGreeting), peer::readUntil("EHLO localhost\r\n"),
                                          peer::send(reply)};
    script.insert(script.end(), rest.begin(), rest.end());
    return script;
}

// The constructor reads the greeting and does the EHLO, so a failure there throws from here. A
// pointer is returned so that a test can end the session with reset(): that sends the QUIT the
// scripts wait for, which is why reset() comes before waitDone().
std::unique_ptr<Smtp> connect(const ScriptedPeer& server) {
    return std::make_unique<Smtp>("127.0.0.1", server.port(), kSecurityNone, 5, false);
}

// What the client sent after its EHLO line.
std::string afterEhloLine(const ScriptedPeer& server) {
    // 16 is the length of "EHLO localhost\r\n". The line must have arrived: if it is missing, npos
    // + 16 wraps round to 15 and the cut falls in the wrong place. Call this once the peer is
    // done, or the last commands may not be in yet.
    std::string all = server.received();
    return all.substr(all.find("EHLO localhost\r\n") + 16);
}

TEST(Smtp, ReadsTheExtensionsOfTheEhloReply) {
    ScriptedPeer server(
        afterEhlo({"AUTH LOGIN PLAIN", "size 1000", "8BITMIME"}, {peer::readUntil("QUIT\r\n")}));
    auto smtp = connect(server);
    // Checked before the lookups, because operator[] on a map adds a key it doesn't find; a
    // missing 8BITMIME would otherwise read as the empty value expected below.
    EXPECT_EQ(smtp->ext.size(), 3u);  // the greeting line is not an extension
    EXPECT_EQ(smtp->ext["AUTH"], "LOGIN PLAIN");
    EXPECT_EQ(smtp->ext["SIZE"], "1000");
    EXPECT_EQ(smtp->ext["8BITMIME"], "");
    smtp.reset();
    EXPECT_TRUE(server.waitDone(5000));
}

TEST(Smtp, RefusedGreetingCarriesTheServersWords) {
    ScriptedPeer server({peer::send("554-5.3.2 too busy\r\n554 try later\r\n"), peer::readUntil("x")});
    EXPECT_EQ(test::errorText([&] { connect(server); }), "SMTP error 554: 5.3.2 too busy try later");
    // Without a number at the start the code counts as 0, and the first four characters are still
    // dropped as if they held one: "hello there" leaves "o there".
    ScriptedPeer garbled({peer::send("hello there\r\n"), peer::readUntil("x")});
    EXPECT_EQ(test::errorText([&] { connect(garbled); }), "SMTP error 0: o there");
}

TEST(Smtp, ChoosesTheSignInMethodFromTheOffer) {
    // The length is given because the text holds NUL bytes, where a plain C string would end: NUL,
    // ann, NUL, "pw d" is 1 + 3 + 1 + 4 = 9.
    const std::string plain = base64Encode(std::string("\0ann\0pw d", 9));
    // The offers show the order of choice: PLAIN before LOGIN, even when written in lower case,
    // and LOGIN when the only other offer is CRAM-MD5.
    struct Case {
        std::vector<std::string> extensions;
        std::vector<test::PeerStep> server;
        std::string wire;  // what the client sends after EHLO, QUIT included
    } cases[] = {
        {{"AUTH plain login"},
         {peer::readUntil("AUTH PLAIN " + plain + "\r\n"), peer::send("235 ok\r\n"),
          peer::readUntil("QUIT\r\n")},
         "AUTH PLAIN " + plain + "\r\nQUIT\r\n"},
        {{"AUTH LOGIN CRAM-MD5"},
         {peer::readUntil("AUTH LOGIN\r\n"), peer::send("334 VXNlcm5hbWU6\r\n"),
          peer::readUntil(base64Encode("ann") + "\r\n"), peer::send("334 UGFzc3dvcmQ6\r\n"),
          peer::readUntil(base64Encode("pw d") + "\r\n"), peer::send("235 ok\r\n"),
          peer::readUntil("QUIT\r\n")},
         "AUTH LOGIN\r\n" + base64Encode("ann") + "\r\n" + base64Encode("pw d") + "\r\nQUIT\r\n"},
        // No AUTH offered (a server hiding it until STARTTLS, say): the credentials are never sent.
        {{"SIZE 1000"}, {peer::readUntil("QUIT\r\n")}, "QUIT\r\n"},
    };
    for (auto& c : cases) {
        ScriptedPeer server(afterEhlo(c.extensions, c.server));
        auto smtp = connect(server);
        // Holds for the last case as well: with no AUTH offered login() returns normally, so a
        // caller can't tell from it that no sign-in took place.
        EXPECT_NO_THROW(smtp->login("ann", "pw d")) << c.extensions[0];
        smtp.reset();
        EXPECT_TRUE(server.waitDone(5000));
        EXPECT_EQ(afterEhloLine(server), c.wire) << c.extensions[0];
    }
}

TEST(Smtp, OnlyAnUnsupportedMechanismIsRefusedBeforeCredentialsGo) {
    ScriptedPeer server(afterEhlo({"AUTH cram-md5"}, {peer::readUntil("QUIT\r\n")}));
    auto smtp = connect(server);
    // An AUTH line without a usable method throws, unlike an offer without AUTH at all.
    EXPECT_EQ(test::errorText([&] { smtp->login("ann", "secret"); }),
              "No supported SMTP sign-in method (server offers: CRAM-MD5)");
    smtp.reset();
    EXPECT_TRUE(server.waitDone(5000));
    EXPECT_EQ(afterEhloLine(server), "QUIT\r\n");
}

TEST(Smtp, Xoauth2ChosenByTheSecretAndItsErrorChallengeAnswered) {
    // XOAUTH2 is not even among the offered mechanisms: the secret decides.
    std::string sasl =
        base64Encode(std::string("user=ann@example.test\x01"
                                 "auth=Bearer tok.en\x01\x01"));
    // The client answers the 334 with an empty line, and only then does the server give its 535.
    // The second readUntil() names the credentials again although they are sent once, so it relies
    // on matching against everything received so far.
    ScriptedPeer server(
        afterEhlo({"AUTH PLAIN LOGIN"},
                  {peer::readUntil("AUTH XOAUTH2 " + sasl + "\r\n"),
                   peer::send("334 eyJzdGF0dXMiOiI0MDEifQ==\r\n"), peer::readUntil(sasl + "\r\n\r\n"),
                   peer::send("535 5.7.8 token expired\r\n"), peer::readUntil("QUIT\r\n")}));
    auto smtp = connect(server);
    EXPECT_EQ(test::errorText([&] { smtp->login("ann@example.test", "xoauth2-token:tok.en"); }),
              "SMTP sign-in refused (535): 5.7.8 token expired");
    smtp.reset();
    EXPECT_TRUE(server.waitDone(5000));
    EXPECT_EQ(afterEhloLine(server), "AUTH XOAUTH2 " + sasl + "\r\n\r\nQUIT\r\n");
}

TEST(Smtp, SendsTheEnvelopeAndDotStuffedData) {
    ScriptedPeer server(
        afterEhlo({}, {peer::readUntil("MAIL FROM:<a@example.test>\r\n"), peer::send("250 ok\r\n"),
                       peer::readUntil("<b@example.test>\r\n"), peer::send("250 ok\r\n"),
                       peer::readUntil("<c@example.test>\r\n"), peer::send("251 forwarded\r\n"),
                       peer::readUntil("DATA\r\n"), peer::send("354 go\r\n"), peer::readUntil("\r\n.\r\n"),
                       peer::send("250 queued\r\n"), peer::readUntil("QUIT\r\n")}));
    auto smtp = connect(server);
    // A lone LF becomes CRLF, a dot at the start of a line is doubled, a lone CR becomes a space,
    // and the last line gets its missing CRLF before the closing dot. So ".b" goes out as "..b"
    // and "..c\rd" as "...c d".
    smtp->send("a@example.test", {"b@example.test", "c@example.test"}, "a\n.b\r\n..c\rd");
    smtp.reset();
    EXPECT_TRUE(server.waitDone(5000));
    EXPECT_EQ(afterEhloLine(server),
              "MAIL FROM:<a@example.test>\r\nRCPT TO:<b@example.test>\r\nRCPT TO:<c@example.test>\r\nDATA\r\n"
              "a\r\n..b\r\n...c d\r\n.\r\nQUIT\r\n");
}

TEST(Smtp, DataBlock) {
    EXPECT_EQ(dataBlock(""), "\r\n.\r\n");
    EXPECT_EQ(dataBlock(".\r\n"), "..\r\n.\r\n");
    // Of the two CRs after x only the second belongs to the CRLF; the first becomes a space. ".z"
    // keeps its single dot, because a lone CR doesn't start a new line.
    EXPECT_EQ(dataBlock("x\r\r\n.y\r.z"), "x \r\n..y .z\r\n.\r\n");
}

TEST(Smtp, RefusedRecipientEndsTheTransfer) {
    ScriptedPeer server(afterEhlo(
        {}, {peer::readUntil("MAIL FROM:<a@example.test>\r\n"), peer::send("250 ok\r\n"),
             peer::readUntil("RCPT TO:<x@example.test>\r\n"),
             peer::send("550 5.1.1 <x@example.test>: User unknown\r\n"), peer::readUntil("QUIT\r\n")}));
    auto smtp = connect(server);
    EXPECT_EQ(test::errorText([&] {
                  smtp->send("a@example.test", {"x@example.test", "y@example.test"}, "hi");
              }),
              "SMTP error 550: 5.1.1 <x@example.test>: User unknown");
    smtp.reset();
    EXPECT_TRUE(server.waitDone(5000));
    EXPECT_EQ(afterEhloLine(server).find("y@example.test"), std::string::npos);
}

TEST(Smtp, PermanentRefusalsAreMarkedAndSendToEachGoesToTheOthers) {
    auto script = [](const std::string& xAnswer, bool data) {
        std::vector<test::PeerStep> steps = {
            peer::readUntil("MAIL FROM:<a@example.test>\r\n"), peer::send("250 ok\r\n"),
            peer::readUntil("RCPT TO:<x@example.test>\r\n"),   peer::send(xAnswer),
            peer::readUntil("RCPT TO:<y@example.test>\r\n"),   peer::send("250 ok\r\n")};
        if (data)
            for (auto step : {peer::readUntil("DATA\r\n"), peer::send("354 go\r\n"),
                              peer::readUntil("\r\n.\r\n"), peer::send("250 queued\r\n")})
                steps.push_back(step);
        steps.push_back(peer::readUntil("QUIT\r\n"));
        return afterEhlo({}, steps);
    };
    {
        ScriptedPeer server(script("550 5.1.1 <x@example.test>: User unknown\r\n", true));
        auto smtp = connect(server);
        // The one refusal comes back as a list entry instead of an exception, and the message
        // still goes out to y.
        EXPECT_EQ(smtp->sendToEach("a@example.test", {"x@example.test", "y@example.test"}, "hi"),
                  std::vector<std::string>{"SMTP error 550: 5.1.1 <x@example.test>: User unknown"});
        smtp.reset();
        EXPECT_TRUE(server.waitDone(5000));
    }
    {
        // A passing failure of one: nobody gets it now, so a retry reaches each once.
        ScriptedPeer server(
            afterEhlo({}, {peer::readUntil("MAIL FROM:<a@example.test>\r\n"), peer::send("250 ok\r\n"),
                           peer::readUntil("RCPT TO:<x@example.test>\r\n"),
                           peer::send("450 4.2.0 greylisted\r\n"), peer::readUntil("QUIT\r\n")}));
        auto smtp = connect(server);
        try {
            smtp->sendToEach("a@example.test", {"x@example.test", "y@example.test"}, "hi");
            ADD_FAILURE() << "sent";
        } catch (const SmtpError& e) {
            EXPECT_STREQ(e.what(), "SMTP error 450: 4.2.0 greylisted");
            // The 450 leaves refused false, while the 554 and 553 below set it, so a caller can
            // tell a passing failure from a final one.
            EXPECT_FALSE(e.refused);
        }
        smtp.reset();
        EXPECT_TRUE(server.waitDone(5000));
        EXPECT_EQ(afterEhloLine(server).find("DATA"), std::string::npos);
    }
    {
        // Nobody taken: refused for good. send() says the same of its first refused recipient.
        ScriptedPeer server(
            afterEhlo({}, {peer::readUntil("MAIL FROM:<a@example.test>\r\n"), peer::send("250 ok\r\n"),
                           peer::readUntil("RCPT TO:<x@example.test>\r\n"),
                           peer::send("554 5.7.1 relay denied\r\n"), peer::readUntil("QUIT\r\n")}));
        auto smtp = connect(server);
        try {
            smtp->sendToEach("a@example.test", {"x@example.test"}, "hi");
            ADD_FAILURE() << "sent";
        } catch (const SmtpError& e) {
            EXPECT_STREQ(e.what(), "SMTP error 554: 5.7.1 relay denied");
            EXPECT_TRUE(e.refused);
        }
        smtp.reset();
        EXPECT_TRUE(server.waitDone(5000));
    }
    {
        // Refusal of the sender counts as permanent too. There is no reset() here: smtp is
        // declared after server and so destroyed first, which ends the session while the peer
        // still exists.
        ScriptedPeer server(
            afterEhlo({}, {peer::readUntil("MAIL FROM:<a@example.test>\r\n"),
                           peer::send("553 5.7.1 sender not owned\r\n"), peer::readUntil("QUIT\r\n")}));
        auto smtp = connect(server);
        try {
            smtp->send("a@example.test", {"x@example.test"}, "hi");
            ADD_FAILURE() << "sent";
        } catch (const SmtpError& e) {
            EXPECT_TRUE(e.refused);
        }
    }
}

TEST(Smtp, AddressWithLineBreakIsRefusedBeforeAnythingIsSent) {
    // Put into a command as they are, the first two would start a RCPT line of their own, and the
    // third would close the bracket early and add a parameter.
    for (auto [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"a@example.test", "b@example.test\r\nRCPT TO:<eve@example.test>"},
             {"a@example.test>\nRCPT TO:<eve@example.test", "b@example.test"},
             {"a@example.test", "b@example.test> SIZE=1"}}) {
        ScriptedPeer server(afterEhlo({}, {peer::readUntil("QUIT\r\n")}));
        auto smtp = connect(server);
        std::string bad = from == "a@example.test" ? to : from;
        EXPECT_EQ(test::errorText([&] { smtp->send(from, {to}, "hi"); }), "Invalid address: " + bad);
        smtp.reset();
        EXPECT_TRUE(server.waitDone(5000));
        // Both addresses are checked before MAIL FROM goes out: even with a good sender and a bad
        // recipient only QUIT is on the wire.
        EXPECT_EQ(afterEhloLine(server), "QUIT\r\n");
    }
    ScriptedPeer server(afterEhlo({}, {peer::readUntil("QUIT\r\n")}));
    auto smtp = connect(server);
    EXPECT_EQ(test::errorText([&] { smtp->send("a@example.test", {}, "hi"); }), "No recipients");
}

TEST(Smtp, EndlessReplyIsCutOff) {
    // Each repeat is 1000 + 2 + 4 = 1006 bytes, about 5 MB in all, and each line begins with
    // "220-", so the reply never comes to a last line. The client has to stop by its own limit,
    // before the peer closes.
    ScriptedPeer server(
        {peer::send("220-"), peer::sendRepeated(std::string(1000, 'x') + "\r\n220-", 5000), peer::close()});
    EXPECT_EQ(test::errorText([&] { connect(server); }), "The SMTP server's reply is too long");
}

TEST(Smtp, ClosingAfterTheConnectionBrokeRaisesNothing) {
    ScriptedPeer server(afterEhlo({}, {peer::reset()}));
    auto smtp = connect(server);
    // The peer must have reset the connection before the client writes, or send() could meet one
    // that still looks open.
    EXPECT_TRUE(server.waitDone(5000));
    EXPECT_THROW(smtp->send("a@example.test", {"b@example.test"}, "hi"), Error);
    // The destructor has nobody left to say QUIT to. An exception leaving a destructor normally
    // ends the program through std::terminate, so it has to keep the failure to itself.
    EXPECT_NO_THROW(smtp.reset());
}

}  // namespace
}  // namespace kivo
