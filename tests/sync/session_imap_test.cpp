// Sessions and lanes of IMAP mailboxes against Dovecot (tests/peers): signing in once per connection,
// starting over after a failure, and pinning the certificate of a mailbox whose check is off.
//
// This program never trusts the test CA: Dovecot's certificate fails the normal check here, as a
// self-made certificate of a small server would.
#include <gmock/gmock.h>

#include <atomic>

#include "core/error.h"
#include "net/imap.h"
#include "store/store.h"
#include "sync/lane.h"
#include "sync/session.h"
#include "tests/peers/mail_peers.h"
#include "tests/peers/mailbox_of.h"
#include "tests/store/store_fixture.h"
#include "tests/support/error_text.h"
#include "tests/support/read_file.h"
#include "tests/support/test_ca.h"
#include "tests/support/wait_until.h"

namespace kivo {
namespace {

using test::MailPeers;
using test::MailUser;
using testing::HasSubstr;

class ImapSessionTest : public test::StoreTest {
protected:
    ImapSessionTest() : user(peers.addUser()) {
        account = test::imapMailboxOf(user, peers.imaps(), kSecuritySsl);
        account.insecure = true;
        account.id = store->saveAccount(account);
        account = *store->account(account.id);
    }

    // Lines of Dovecot's log about this test's user that hold `what`.
    int logLines(const std::string& what) {
        const std::string log = test::readFile(peers.dir() + "/dovecot/dovecot.log");
        const std::string name = "user=<" + user.name + ">";
        int n = 0;
        for (size_t start = 0, end; start < log.size(); start = end + 1) {
            end = log.find('\n', start);
            if (end == std::string::npos) end = log.size();
            std::string_view line(log.data() + start, end - start);
            if (line.find(name) != std::string_view::npos && line.find(what) != std::string_view::npos) ++n;
        }
        return n;
    }

    MailPeers& peers = MailPeers::shared();
    MailUser user;
    Account account;
};

TEST_F(ImapSessionTest, TheFirstConnectionPinsTheCertificateAndLaterOnesAcceptOnlyThatOne) {
    const std::string pin = test::TestCa::get().leaf(test::TestCa::Good).pin;
    {
        Session first(*store, account);
        first.imap().select("INBOX", true, false);
        EXPECT_EQ(first.account.certPin, pin);
    }
    const Account stored = *store->account(account.id);
    EXPECT_EQ(stored.certPin, pin);
    {
        Session later(*store, stored);
        EXPECT_NO_THROW(later.imap());
    }

    Account otherPin = stored;
    otherPin.certPin = std::string(64, '0');
    Session refused(*store, otherPin);
    EXPECT_THAT(test::errorText([&] { refused.imap(); }), HasSubstr("certificate was rejected"));
    EXPECT_FALSE(refused.hasImap());
    EXPECT_EQ(store->account(account.id)->certPin, pin) << "a refused certificate is never pinned";

    // A copy of the account read before the pin was stored (a watcher's, a lane's) still holds to it.
    store->setCertPin(account.id, std::string(64, '1'));
    Session stale(*store, account);
    EXPECT_THAT(test::errorText([&] { stale.imap(); }), HasSubstr("certificate was rejected"));
    EXPECT_EQ(store->account(account.id)->certPin, std::string(64, '1'));
    store->setCertPin(account.id, pin);

    Account checked = stored;
    checked.insecure = false;
    Session strict(*store, checked);
    EXPECT_THAT(test::errorText([&] { strict.imap(); }), HasSubstr("certificate was rejected"));
}

TEST_F(ImapSessionTest, AFailedJobReportsItsErrorAndTheNextJobSignsInAgain) {
    std::vector<std::string> seen;  // lane thread until the lane is gone
    {
        Lane lane(*store, account);
        auto note = [&](const std::string& text) { seen.push_back(text); };
        lane.post(
            [&](Session& s) {
                note("exists " + std::to_string(s.imap().select("INBOX", false, false).exists));
            },
            note);
        lane.post([&](Session& s) { s.imap().select("INBOX", true, false); }, note);  // the same connection
        lane.post([&](Session& s) { s.imap().select("No such folder", false, false); }, note);
        lane.post(
            [&](Session& s) {
                note(s.hasImap() ? "still connected" : "disconnected");
                s.imap().select("INBOX", false, false);
                note("selected again");
            },
            note);
        std::atomic<bool> done{false};
        lane.post([&](Session&) { done = true; }, {});
        ASSERT_TRUE(test::waitUntil(30000, [&] { return done.load(); }));
    }
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], "exists 0");
    EXPECT_THAT(seen[1], testing::StartsWith("IMAP SELECT failed: "));
    EXPECT_EQ(seen[2], "disconnected");
    EXPECT_EQ(seen[3], "selected again");
    EXPECT_TRUE(test::waitUntil(5000, [&] { return logLines("Login:") == 2; })) << logLines("Login:");
}

TEST_F(ImapSessionTest, AWrongPasswordStartsOverFromConnectingEachTime) {
    account.password = "not the password";
    Session session(*store, account);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        EXPECT_THAT(test::errorText([&] { session.imap(); }), testing::StartsWith("IMAP LOGIN failed: "));
        EXPECT_FALSE(session.hasImap());
    }
    EXPECT_TRUE(test::waitUntil(5000, [&] { return logLines("auth failed") == 2; }))
        << logLines("auth failed");
    EXPECT_EQ(logLines("Login:"), 0);
}

}  // namespace
}  // namespace kivo
