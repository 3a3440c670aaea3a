// Sessions of server mailboxes: the stored link and its settings, and calls for the mailbox.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <poll.h>
#include <unistd.h>

#include "core/error.h"
#include "net/server_link.h"
#include "sync/session.h"
#include "tests/support/error_text.h"
#include "tests/support/loopback.h"
#include "tests/support/read_file.h"
#include "tests/sync/server_session_fixture.h"

namespace kivo {
namespace {

using test::KivoServer;
using testing::HasSubstr;
using testing::Not;

using LinkSettingsTest = test::StoreTest;

TEST_F(LinkSettingsTest, TheKeyRoundTripsAndIsNeverStoredInTheClear) {
    // The search below looks for the part after the prefix, so a key stored without its prefix
    // would be found too.
    const std::string key = "kdk_5eb63bbbe01eeed093cb22bb8f5acdc3";
    saveServerLink(*store, {"https://kivo.example.org/mail", key});
    std::unique_ptr<ServerLink> link;
    // The link is both returned and placed in the caller's pointer, which owns it.
    EXPECT_EQ(requireServerLink(*store, link).key, key);
    EXPECT_EQ(link->url, "https://kivo.example.org/mail");
    Account account;
    account.kind = "server";
    Session session(*store, account);
    EXPECT_EQ(session.link().key, key);
    // The same address twice: a session keeps the link it has read and hands out that object
    // again.
    EXPECT_EQ(&session.link(), &session.link());

    // Neither the file nor its write-ahead log holds the key, whatever has been written back so far.
    for (const std::string& file : {path, path + "-wal"})
        EXPECT_THAT(test::readFile(file), Not(HasSubstr("5eb63bbbe01eeed093cb22bb8f5acdc3"))) << file;
    // An empty log would pass the search above without proving anything.
    EXPECT_FALSE(test::readFile(path + "-wal").empty()) << "the log was looked at while it held the writes";
}

TEST_F(LinkSettingsTest, AKeyThisUserCantUnsealOrNoKeyMeansNotLinked) {
    // A new session is made for each check because a session that has its link keeps it and would
    // not notice a changed setting.
    auto notLinked = [&] {
        Account account;
        Session session(*store, account);
        try {
            session.link();
            // Reached only if link() returns; without it, a call that doesn't throw would pass
            // unnoticed.
            ADD_FAILURE() << "linked";
        } catch (const LinkError& e) {
            EXPECT_STREQ(e.what(), "This PC isn't linked to a Kivo server");
            EXPECT_EQ(e.status, 0);
            EXPECT_FALSE(e.transient);
            EXPECT_FALSE(e.unlinked);
        }
        std::unique_ptr<ServerLink> link;
        EXPECT_EQ(test::errorText([&] { requireServerLink(*store, link); }),
                  "This PC isn't linked to a Kivo server");
        EXPECT_FALSE(link);
    };
    notLinked();
    saveServerLink(*store, {"https://kivo.example.org", "kdk_0123456789abcdef0123456789"});
    saveServerLink(*store, {"https://kivo.example.org", ""});  // unlinking keeps the address
    // The default "x" would come back if the setting were absent, so this shows that the key is
    // stored as empty text, not removed.
    EXPECT_EQ(store->getSetting("link.key", "x"), "");
    notLinked();

    saveServerLink(*store, {"https://kivo.example.org", "kdk_0123456789abcdef0123456789"});
    // The sealed key saved just above stays in the store; only the place where the sealing key is
    // looked up changes.
    setenv("XDG_CONFIG_HOME", dir.file("another-user").c_str(), 1);  // another user's sealing key
    notLinked();
}

TEST_F(LinkSettingsTest, DaysKeptAreClampedAndDefaultToNinety) {
    EXPECT_EQ(linkDays(*store), 90);
    // Plain numbers are clamped to 7 to 3650, so 6 gives 7 and 5000 gives 3650. Text that is not
    // purely digits, or a number too large to read, gives the default: -5 becomes 90, not 7.
    const std::pair<const char*, int> cases[] = {
        {"0", 7},
        {"6", 7},
        {"7", 7},
        {"30", 30},
        {"3650", 3650},
        {"5000", 3650},
        {"", 90},
        {"abc", 90},
        {"-5", 90},
        {" 30", 90},
        {"99999999999999999999999", 90},
    };
    for (auto [value, days] : cases) {
        store->setSetting("link.days", value);
        EXPECT_EQ(linkDays(*store), days) << '"' << value << '"';
    }
}

using ServerCallTest = test::ServerSessionTest;

TEST_F(ServerCallTest, EveryCallNamesTheMailbox) {
    auto s = session();
    // An argument value that is not yet an object is accepted; the call turns it into one holding
    // just the account.
    Json none;
    EXPECT_TRUE(s->serverCall("folders", none, 40).get("folders").size() > 0);
    Json args = Json::object();
    args.set("account", 99);  // replaced
    args.set("folder", "INBOX");
    s->longServerCall("sync", args);
    auto records = server.log();
    ASSERT_EQ(records.size(), 2u);
    // Comparing whole bodies shows that nothing else is added to the arguments.
    EXPECT_EQ(records[0].request.body, R"({"account":1})");
    EXPECT_EQ(records[1].request.body, R"({"account":1,"folder":"INBOX"})");
    EXPECT_EQ(args.get("account").asInt(), 1) << "set in the caller's arguments";
}

TEST_F(ServerCallTest, TheSessionsOfOneMailboxShareOneQueueLock) {
    auto lane = session(), watcher = session();
    // The lock belongs to the mailbox, not the session, so two sessions can't work on the same
    // queue at once.
    EXPECT_EQ(&lane->queueLock(), &watcher->queueLock());
    Account other = account;
    // With id 0 the copy is saved as a new account with its own id, and so gets a lock of its own.
    other.id = 0;
    other.id = store->saveAccount(other);
    Session elsewhere(*store, other);
    EXPECT_NE(&elsewhere.queueLock(), &lane->queueLock());
}

TEST_F(ServerCallTest, AServerMailboxNeverOpensAnImapConnection) {
    // Something listening where the mailbox's IMAP settings point.
    const int listener = test::listenLoopback(0, 4);
    // The settings must point at the listener before the session is made, since they are what it
    // would connect to.
    account.imapHost = "127.0.0.1";
    account.imapPort = test::boundPort(listener);
    auto s = session();
    EXPECT_EQ(test::errorText([&] { s->imap(); }), "This mailbox comes from the linked Kivo server");
    EXPECT_FALSE(s->hasImap());
    pollfd waiting{listener, POLLIN, 0};
    // A connection would wait in the listener's backlog and make it readable even though nobody
    // accepts it; 0 means the 200 ms passed without one.
    EXPECT_EQ(poll(&waiting, 1, 200), 0) << "a connection came in";
    close(listener);
}

}  // namespace
}  // namespace kivo
