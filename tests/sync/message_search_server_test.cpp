// Searching a folder of a server mailbox: the Kivo server's "list", its order kept and its rows stored.
#include <gmock/gmock.h>

#include "store/store.h"
#include "tests/sync/server_session_fixture.h"

namespace kivo {
namespace {

using test::KivoServer;
using testing::ElementsAre;
using testing::IsEmpty;

// Fills INBOX of the server double with 250 messages before the session opens, so each search runs
// against a known folder. The tests compare three views of one search: the page returned, the
// "list" request in the server's log, and the rows left in the store.
class MessageSearchServerTest : public test::ServerSessionTest {
protected:
    MessageSearchServerTest() {
        // Odd numbers get "Zebra" and even ones "Lion", 125 of each. The timestamp grows with n,
        // so message 250 is the newest.
        for (int n = 1; n <= 250; ++n)
            server.addMessage(
                KivoServer::kMailbox, "INBOX",
                "From: Ann <ann@example.org>\r\nSubject: " + std::string(n % 2 ? "Zebra " : "Lion ") +
                    std::to_string(n) + "\r\n\r\nHello\r\n",
                1700000000 + n);
        s = session();
    }
    std::unique_ptr<Session> s;
};

TEST_F(MessageSearchServerTest, TheServerIsAskedForOnePageOfAtMost200AndItsOrderIsKept) {
    uint64_t total = 0;
    // The unclosed quote reaches the server as typed, and the asked 300 becomes a pageSize of 200.
    const std::vector<MsgHead> found = s->searchPage("INBOX", "zebra \"x", 300, &total);
    EXPECT_THAT(found, IsEmpty());
    EXPECT_EQ(total, 0u);
    const Json args = server.log("list").back().args;
    EXPECT_EQ(args.get("folder").asString(), "INBOX");
    EXPECT_EQ(args.get("q").asString(), "zebra \"x");
    EXPECT_EQ(args.get("page").asInt(), 1);
    EXPECT_EQ(args.get("pageSize").asInt(), 200);
    EXPECT_EQ(args.get("account").asInt(), KivoServer::kMailbox);

    const std::vector<MsgHead> zebras = s->searchPage("INBOX", "Zebra", 300, &total);
    EXPECT_EQ(total, 125u);
    ASSERT_EQ(zebras.size(), 125u);
    EXPECT_EQ(zebras.front().subject, "Zebra 249");
    EXPECT_EQ(zebras.back().subject, "Zebra 1");
    EXPECT_EQ(store->uidsFrom(account.id, "INBOX", 0).size(), 125u);

    // An empty query still asks the server here and lists the whole folder: 10 rows back, a total
    // of 250.
    const std::vector<MsgHead> page = s->searchPage("INBOX", "", 10, &total);
    EXPECT_EQ(server.log("list").back().args.get("pageSize").asInt(), 10);
    EXPECT_EQ(total, 250u);
    ASSERT_EQ(page.size(), 10u);
    EXPECT_EQ(page.front().subject, "Lion 250");
}

TEST_F(MessageSearchServerTest, AFailedSearchEndsWithTheServersErrorAndQueuesNothing) {
    server.fault("list", test::KivoFault::Unavailable);
    EXPECT_THROW(s->searchPage("INBOX", "zebra", 300), LinkError);
    EXPECT_EQ(store->opCount(account.id), 0);
    // One record means that the failed request was not repeated.
    EXPECT_THAT(server.log("list"), testing::SizeIs(1));
}

}  // namespace
}  // namespace kivo
