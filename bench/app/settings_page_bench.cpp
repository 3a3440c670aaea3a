// The Settings page: one whole frame at 1440 by 900 DIPs into a picture with the page open at each of its
// sections, over a store of 20 mailboxes (4 of them from the server, whose own copies are switched off) and
// 200 rules on a PC linked to a server with a sealed key. The page reads the store when it opens and after
// each click, never while painting, and the link is the window's own: no frame unseals anything. Run with
// --benchmark_repetitions=7 on a shared machine. Goal: under 8 ms a frame (median) for every section.

#include <benchmark/benchmark.h>
#include <memory>
#include <string>

#include "app/app.h"
#include "bench/support/bench_store.h"
#include "net/server_link.h"
#include "platform/ui_thread.h"
#include "store/store.h"

namespace {

using namespace kivo;

constexpr int kWidth = 1440, kHeight = 900;

struct Data : bench::BenchStore {
    Data() : BenchStore("settings-bench") {
        // Nothing listens there: the synchronisation threads' calls fail at once.
        saveServerLink(*store, {"https://127.0.0.1:1/kivo", "kdk_0123456789abcdef0123456789abcdef"});
        for (int m = 0; m < 20; ++m) {
            const int64_t id = addMailbox(m + 1);
            if (m < 4) {
                // The server's copy of this mailbox is in use; this PC's is off.
                Account a = *store->account(id);
                a.active = false;
                store->saveAccount(a);
                a.id = 0;
                a.kind = "server";
                a.remoteId = m + 1;
                a.active = true;
                store->saveAccount(a);
            }
            for (int r = 0; r < 10; ++r) {
                Rule rule;
                rule.accountId = id;
                rule.field = "from";
                rule.value = "sender" + std::to_string(r) + "@example.org";
                rule.folder = "Projects/Client " + std::to_string(r);
                store->saveRule(rule);
            }
        }
    }
};

Data& data() {
    static Data d;
    return d;
}

void BM_SettingsFrame(benchmark::State& state) {
    auto app = std::make_unique<App>(*data().store);
    createHeadlessWindow(app.get(), kWidth, kHeight, 96);
    app->canvas.useImage(kWidth, kHeight, 96.0f);
    app->afterUnlock();
    pumpUi(50);
    app->stopWatchers();
    app->stopBookSync();
    app->openSettings(static_cast<int>(state.range(0)));
    for (auto _ : state) app->paint();
}

}  // namespace

BENCHMARK(BM_SettingsFrame)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(7)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
