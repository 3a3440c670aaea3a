// Replaying a queue of 1,000 small changes ("flag" on one message) against the Kivo server double on
// loopback (https, the test CA), side by side with the floor: the same 1,000 requests sent with the HTTP
// client alone (ServerLink::call, one after the other, nothing stored or read). Every run uses fresh op
// ids, so the server does each change. The median of the runs counts.
//
//   build/release/bench/sync/replay_bench [runs [changes]]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/timing.h"
#include "core/random.h"
#include "net/server_link.h"
#include "store/store.h"
#include "sync/server_actions.h"
#include "sync/session.h"
#include "tests/servers/kivo_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_ca.h"

namespace {

using kivo::bench::Clock;
using kivo::bench::median;
using kivo::bench::msSince;

// One change as the session would send it, with a fresh op id.
kivo::Json change(uint64_t uid, int n) {
    kivo::Json args = kivo::Json::object();
    args.set("folder", "INBOX");
    args.set("uids", kivo::uidsJson({uid}));
    args.set("flag", "seen");
    args.set("value", n % 2 == 0);
    args.set("account", kivo::test::KivoServer::kMailbox);
    args.set("op", kivo::randomHex(12));
    return args;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    const int changes = argc > 2 ? std::atoi(argv[2]) : 1000;
    kivo::test::TestCa::get().trust();
    kivo::test::TempDir dir("kivo-replay-bench");
    setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
    kivo::test::KivoServer server;
    const uint64_t uid =
        server.addMessage(kivo::test::KivoServer::kMailbox, "INBOX", "Subject: x\r\n\r\nx\r\n");
    const kivo::ServerLink link{server.url(), server.issueKey("bench")};

    kivo::Store store(dir.file("kivo.sqlite"));
    kivo::saveServerLink(store, link);
    kivo::Account account;
    account.kind = "server";
    account.remoteId = kivo::test::KivoServer::kMailbox;
    account.id = store.saveAccount(account);

    std::vector<double> replay, floor;
    for (int run = 0; run < runs; ++run) {
        for (int i = 0; i < changes; ++i) {
            kivo::Json args = change(uid, i);
            store.queueOp(account.id, args.get("op").asString(), "flag", args.dump());
        }
        kivo::Session session(store, account);
        Clock::time_point start = Clock::now();
        const std::vector<std::string> told = session.replayOps();
        replay.push_back(msSince(start));
        if (!told.empty() || store.opCount(account.id) != 0) {
            std::fprintf(stderr, "the replay did not send everything\n");
            return 1;
        }

        std::vector<kivo::Json> same;
        for (int i = 0; i < changes; ++i) same.push_back(change(uid, i));
        start = Clock::now();
        for (const kivo::Json& args : same) link.call("flag", args, 60);
        floor.push_back(msSince(start));
    }
    const double r = median(replay), f = median(floor);
    std::printf("%d changes, median of %d runs\n", changes, runs);
    std::printf("replayOps           %9.1f ms  (%.2f ms a change)\n", r, r / changes);
    std::printf("HTTP client alone   %9.1f ms  (%.2f ms a request)\n", f, f / changes);
    std::printf("replay/floor: %.2fx\n", r / f);
}
