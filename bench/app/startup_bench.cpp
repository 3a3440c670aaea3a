// The program's start against a bare GTK window: the time from exec until the first painted frame of the
// unlocked main window (a PIN used recently, a store of 100,000 message rows), beside the time from exec
// until a bare GTK window has painted once; and the PIN derivation that each unlock with a typed PIN adds.
// Needs a display that does not reset between the programs (run it under xvfb-run with -noreset) and a
// build without sanitizers, e.g.
//   xvfb-run -a -s "-screen 0 1280x800x24 -noreset" build/release/bench/app/startup_bench

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "app/pin/pin_lock.h"
#include "store/store.h"

extern char** environ;

namespace {

// A user's folders with a store that opens unlocked: 100,000 rows in one mailbox's inbox.
struct Home {
    Home() {
        root = std::filesystem::temp_directory_path() / ("kivo-startup-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(root / "data/Kivo");
        std::filesystem::create_directories(root / "run");
        std::filesystem::permissions(root / "run", std::filesystem::perms::owner_all);
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        kivo::Store store((root / "data/Kivo/kivo.sqlite").string());
        kivo::Account account;
        account.label = account.email = account.username = "me@example.com";
        account.imapHost = account.smtpHost = "mail.example.com";
        int64_t id = store.saveAccount(account);
        for (int batch = 0; batch < 10; ++batch) {
            std::vector<kivo::MsgHead> heads(10000);
            for (size_t i = 0; i < heads.size(); ++i) {
                kivo::MsgHead& h = heads[i];
                h.uid = batch * 10000 + i + 1;
                h.subject = "Quarterly numbers, round " + std::to_string(h.uid);
                h.from = {{"Zo\xc3\xab M\xc3\xbcller", "zoe@example.org"}};
                h.to = {{"", "me@example.com"}};
                h.date = 1700000000 + static_cast<int64_t>(h.uid) * 37;
                h.preview = "Hello, the report is attached; see the summary below.";
            }
            store.saveHeads(id, "INBOX", heads);
        }
        kivo::PinLock(store).setPin("2468");
    }
    ~Home() { std::filesystem::remove_all(root); }
    std::filesystem::path root;
};

Home& home() {
    static Home h;
    return h;
}

// Runs the program to its end; returns the seconds from exec to exit.
double runToEnd(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

void startUp(benchmark::State& state, const std::vector<std::string>& argv) {
    home();
    for (auto _ : state) {
        // The use is recorded afresh each time, so every start opens unlocked.
        double s = runToEnd(argv);
        if (s < 0) {
            state.SkipWithError("the program did not end well");
            return;
        }
        state.SetIterationTime(s);
    }
}

void BM_BareWindow(benchmark::State& state) {
    startUp(state, {KIVO_BARE_WINDOW});
}

void BM_KivoFirstUnlockedFrame(benchmark::State& state) {
    setenv("KIVO_QUIT_AFTER_FIRST_FRAME", "1", 1);
    startUp(state, {KIVO_PROGRAM});
    unsetenv("KIVO_QUIT_AFTER_FIRST_FRAME");
}

void BM_DerivePinKey(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(kivo::derivePinKey("2468", "0123456789abcdef0123456789abcdef"));
}

BENCHMARK(BM_BareWindow)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KivoFirstUnlockedFrame)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DerivePinKey)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
