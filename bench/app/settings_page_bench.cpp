// The Settings page: one whole frame at 1440 by 900 DIPs into a picture with the page open at each of its
// sections, over a store of 20 mailboxes and 200 rules on a PC linked to a server. The page reads the store
// when it opens and after each click, never while painting. Run with --benchmark_repetitions=7 on a
// shared machine. Goal: under 8 ms a frame (median) for every section.

#include <benchmark/benchmark.h>
#include <memory>
#include <string>

#include "app/app.h"
#include "bench/support/bench_store.h"
#include "platform/ui_thread.h"
#include "store/store.h"

namespace {

using namespace kivo;

constexpr int kWidth = 1440, kHeight = 900;

struct Data : bench::BenchStore {
    Data() : BenchStore("settings-bench") {
        store->setSetting("link.url", "https://kivo.example");
        store->setSetting("link.key", "key");
        for (int m = 0; m < 20; ++m) {
            const int64_t id = addMailbox(m + 1);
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
    app->openSettings(static_cast<int>(state.range(0)));
    for (auto _ : state) app->paint();
}

}  // namespace

BENCHMARK(BM_SettingsFrame)->Arg(0)->Arg(2)->Arg(3)->Arg(7)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
