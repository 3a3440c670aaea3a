// A mailbox whose certificate check is off, with IMAP and SMTP servers that show different certificates
// (as separate server programs do, also on one host): each server keeps its own pin.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "net/imap.h"
#include "net/smtp.h"
#include "tests/servers/scripted_peer.h"
#include "tests/store/store_fixture.h"
#include "tests/support/error_text.h"
#include "tests/support/test_ca.h"

namespace kivo::test {
namespace {

using testing::HasSubstr;

class CertPinsTest : public StoreTest {};

TEST_F(CertPinsTest, EachServerOfAMailboxKeepsItsOwnPin) {
    TestCa& ca = TestCa::get();
    ca.trust();
    ScriptedPeer imapServer(
        {peer::send("* OK ready\r\n"), peer::readUntil("A0001 CAPABILITY\r\n"),
         peer::send("* CAPABILITY IMAP4rev1\r\nA0001 OK\r\n"), peer::readUntil("LOGOUT\r\n")},
        &ca.leaf(TestCa::SelfSigned), true);
    ScriptedPeer smtpServer({peer::send("220 ready\r\n"), peer::readUntil("EHLO localhost\r\n"),
                             peer::send("250 hello\r\n"), peer::readUntil("QUIT\r\n")},
                            &ca.leaf(TestCa::Expired), true);
    Account a;
    a.imapHost = a.smtpHost = "localhost";
    a.insecure = true;
    const int64_t id = store->saveAccount(a);
    auto imap = [&](const std::string& pin) {
        return std::make_unique<Imap>("localhost", imapServer.port(), kSecuritySsl, 5, true, pin);
    };
    auto smtp = [&](const std::string& pin) {
        return std::make_unique<Smtp>("localhost", smtpServer.port(), kSecuritySsl, 5, true, pin);
    };

    // The first connection to a server with the check off takes its certificate, and the pin is kept.
    store->setCertPin(id, imap(store->account(id)->certPin)->conn->serverCertPin());
    // That pin cannot serve the SMTP server as well: its certificate is another.
    EXPECT_THAT(errorText([&] { smtp(store->account(id)->certPin); }), HasSubstr("certificate was rejected"));
    store->setSmtpCertPin(id, smtp(store->account(id)->smtpCertPin)->conn->serverCertPin());

    const Account pinned = *store->account(id);
    EXPECT_EQ(pinned.certPin, ca.leaf(TestCa::SelfSigned).pin);
    EXPECT_EQ(pinned.smtpCertPin, ca.leaf(TestCa::Expired).pin);
    EXPECT_EQ(errorText([&] { imap(pinned.certPin); }), "no error");
    EXPECT_EQ(errorText([&] { smtp(pinned.smtpCertPin); }), "no error");
}

}  // namespace
}  // namespace kivo::test
