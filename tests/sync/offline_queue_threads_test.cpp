// A mailbox's lane and a second Session of the same mailbox replaying its offline queue at the same time:
// every queued change reaches the server once.
#include <gmock/gmock.h>

#include <thread>

#include "sync/lane.h"
#include "sync/server_actions.h"
#include "tests/support/wait_until.h"
#include "tests/sync/server_session_fixture.h"

namespace kivo {
namespace {

using test::KivoFault;
using test::KivoRecord;
using test::KivoServer;

using OfflineQueueThreadsTest = test::ServerSessionTest;

TEST_F(OfflineQueueThreadsTest, TwoSessionsReplayingTogetherSendEachChangeOnce) {
    const uint64_t uid = server.addMessage(KivoServer::kMailbox, "INBOX", "Subject: x\r\n\r\nx\r\n");
    constexpr int kChanges = 24;
    std::vector<std::string> ids;
    {
        auto offline = session();
        server.fault("*", KivoFault::HangUp, KivoServer::kForever);
        for (int i = 0; i < kChanges; ++i) {
            Json args = Json::object();
            args.set("folder", "INBOX");
            args.set("uids", uidsJson({uid}));
            // All changes hit one message: i = 0 to 3 gives flagged on, seen off, flagged off,
            // seen on. Later ones undo or repeat earlier ones, yet all 24 have to stay queued.
            args.set("flag", i % 2 ? "seen" : "flagged");
            args.set("value", i % 3 == 0);
            // serverOp writes an "op" id into the args it is given, so args is a named variable
            // that can be read after the call. The ids gathered here later tie each server record
            // to its change.
            offline->serverOp("flag", args, true);
            ids.push_back(args.get("op").asString());
        }
        server.clearFaults();
    }
    ASSERT_EQ(store->opCount(account.id), kChanges);
    // Requests the server hangs up on are logged too, so this offset separates the offline
    // attempts from the replayed records.
    const size_t triedOffline = server.log().size();

    // 0 while the lane is pending, 1 from its job, 2 from its error callback. Declared outside the
    // lane's scope because both callbacks write to it by reference.
    std::atomic<int> laneDone{0};
    {
        Lane lane(*store, account);
        lane.post(
            [&](Session& s) {
                s.callTimeLimitSec = 5;
                s.replayOps();
                laneDone = 1;
            },
            [&](const std::string&) { laneDone = 2; });
        auto other = session();
        other->callTimeLimitSec = 5;
        other->replayOps();
        ASSERT_TRUE(test::waitUntil(20000, [&] { return laneDone != 0; }));
        EXPECT_EQ(laneDone, 1);
    }
    EXPECT_EQ(store->opCount(account.id), 0);
    auto records = server.log();
    // An exact count: a change sent by both sessions would add a record here.
    ASSERT_EQ(records.size(), triedOffline + kChanges);
    for (size_t i = 0; i < kChanges; ++i) {
        const KivoRecord& record = records[triedOffline + i];
        EXPECT_EQ(record.args.get("op").asString(), ids[i]) << "in queue order";
        EXPECT_EQ(record.status, 200);
        EXPECT_FALSE(record.repeat);
        EXPECT_EQ(server.deliveries(ids[i]), 1);
    }
}

}  // namespace
}  // namespace kivo
