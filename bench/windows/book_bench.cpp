// The address book window at scale, on a headless window painting into a 980 by 700 picture: opening it on
// 100,000 contacts (reading them, the first contact, the first frame), the slowest keystroke of a search
// typed and erased (the filter and the frame after it), a frame while scrolling the list, and importing a
// file of 10,000 contacts through the window beside the file reader plus the store's import alone (the
// floor that contact_import_bench measures), with the UI loop's longest turn meanwhile. Run a Release
// build: build/release/bench/windows/book_bench.
// Goals: open < 300 ms, slowest keystroke < 5 ms, scroll frame < 8 ms; the import within 1.2 times the
// floor with no UI turn of 16 ms or more.

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/sample_contacts.h"
#include "bench/support/timing.h"
#include "format/contact_export.h"
#include "format/contact_file.h"
#include "platform/keys.h"
#include "platform/ui_thread.h"
#include "store/store.h"
#include "tests/ui/injected_input.h"
#include "tests/ui/test_owner.h"
#include "windows/book/book_window.h"

namespace {

using namespace kivo;
using bench::Clock;
using bench::msSince;
using bench::processCpuMs;
using bench::threadCpuMs;

constexpr int kWidth = 980, kHeight = 700;

class Owner : public SurfaceOwner, public BookHost {
public:
    explicit Owner(Store& s) : db(s) {}
    const Theme& currentTheme() const override { return theme; }
    Store* store() override { return &db; }
    WindowHandle mainWindow() override { return 0; }
    void openCompose(ComposeInit) override {}
    Theme theme = testTheme();
    Store& db;
};

std::unique_ptr<BookWindow> openBook(Owner& owner) {
    auto w = std::make_unique<BookWindow>(owner, owner);
    createHeadlessWindow(w.get(), kWidth, kHeight, 96);
    w->canvas.useImage(kWidth, kHeight, 96);
    w->begin(0);
    w->paint();
    return w;
}

}  // namespace

// With "open" only the opening, searching and scrolling run, with "import" only the import; a number
// after it sets the import's runs (11 when not given).
int main(int argc, char** argv) {
    const std::string part = argc > 1 ? argv[1] : "";
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 11;
    if (!Canvas::loadBuiltinFonts()) {
        std::fprintf(stderr, "fonts missing\n");
        return 1;
    }
    char pattern[] = "/tmp/kivo-book-bench-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    bool ok = true;
    if (part != "import") {
        Store store(dir + "/big.sqlite");
        store.importContacts(bench::sampleContacts(100000, "example.org"));
        Owner owner(store);

        // Opening on 100,000 contacts.
        std::vector<double> opens;
        std::unique_ptr<BookWindow> w;
        for (int run = 0; run < 5; ++run) {
            w.reset();
            const auto start = Clock::now();
            w = openBook(owner);
            opens.push_back(msSince(start));
        }
        const double open = bench::median(opens);

        // A search typed and erased, one keystroke and its frame at a time.
        const std::u16string query = u"person 9999";
        double slowest = 0, slowestCpu = 0;
        std::vector<double> keys, keysCpu;
        auto stroke = [&](auto act) {
            const auto start = Clock::now();
            const double cpu = threadCpuMs();
            act();
            w->paint();
            const double ms = msSince(start), cpuMs = threadCpuMs() - cpu;
            keys.push_back(ms);
            keysCpu.push_back(cpuMs);
            slowest = std::max(slowest, ms);
            slowestCpu = std::max(slowestCpu, cpuMs);
        };
        for (int run = 0; run < 3; ++run) {
            for (char16_t ch : query) stroke([&] { test::sendChars(w->hwnd, std::u16string(1, ch)); });
            for (size_t i = 0; i < query.size(); ++i) stroke([&] { test::sendKey(w->hwnd, kKeyBackspace); });
        }
        // A letter found nowhere: every contact is looked at.
        stroke([&] { test::sendChars(w->hwnd, u"#"); });
        stroke([&] { test::sendKey(w->hwnd, kKeyBackspace); });

        // Scrolling the whole list a notch at a time through the middle.
        std::vector<double> frames;
        w->listScroll = 50000 * kBookRowPitch;
        for (int notch = 0; notch < 200; ++notch) {
            const auto start = Clock::now();
            w->onWheel(w->listRect.x + 20, w->listRect.y + 20, -120);
            w->paint();
            frames.push_back(msSince(start));
        }
        const double frame = bench::median(frames);
        const double worstFrame = *std::max_element(frames.begin(), frames.end());
        w.reset();

        std::printf("open 100,000 contacts: %.1f ms (goal < 300)\n", open);
        std::printf("search keystroke: slowest %.2f ms (CPU %.2f), median %.2f ms (CPU %.2f) (goal < 5)\n",
                    slowest, slowestCpu, bench::median(keys), bench::median(keysCpu));
        std::printf("scroll frame: median %.2f ms, slowest %.2f ms (goal < 8)\n", frame, worstFrame);
        ok = ok && open < 300 && slowest < 5 && frame < 8;
    }
    if (part != "open") {
        // Import of 10,000 contacts: the floor (the file read and merged into an empty store) beside the
        // window's import of the same file into an empty store. The file is read once before either is
        // timed, so both find it cached; each side runs once untimed to warm the code and the allocator,
        // then the runs alternate which side goes first, and the median of the runs' ratios is the figure.
        // Both make their stores with the Store in the same folder (one journal and sync mode), and each
        // store file goes before the next run.
        const std::string file = dir + "/ten-thousand.csv";
        {
            std::string text = writeContactsCsv(bench::sampleContacts(10000, "example.net"));
            FILE* f = std::fopen(file.c_str(), "wb");
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
        ok = ok && !readContactFile(file).contacts.empty();
        auto removeStore = [](const std::string& path) {
            for (const char* tail : {"", "-wal", "-shm"}) std::filesystem::remove(path + tail);
        };
        struct Run {
            double wall = 0, cpu = 0, turn = 0, turnCpu = 0;
        };
        auto floorRun = [&] {
            const std::string path = dir + "/floor.sqlite";
            Run r;
            {
                Store store(path);
                const auto start = Clock::now();
                const double cpu = processCpuMs();
                ImportCounts counts = store.importContacts(readContactFile(file).contacts);
                r.wall = msSince(start);
                r.cpu = processCpuMs() - cpu;
                if (counts.added != 10000) ok = false;
            }
            removeStore(path);
            return r;
        };
        auto windowRun = [&] {
            const std::string path = dir + "/window.sqlite";
            Run r;
            {
                Store store(path);
                Owner owner(store);
                std::unique_ptr<BookWindow> w = openBook(owner);
                const auto start = Clock::now();
                const double cpu = processCpuMs();
                w->importFrom(file);
                while (w->busy()) {
                    const auto turn = Clock::now();
                    const double turnCpu = threadCpuMs();
                    // A turn ends as soon as the result is applied, not when its millisecond is up.
                    pumpUi(1, [&] { return !w->busy(); });
                    r.turn = std::max(r.turn, msSince(turn));
                    r.turnCpu = std::max(r.turnCpu, threadCpuMs() - turnCpu);
                }
                r.wall = msSince(start);
                r.cpu = processCpuMs() - cpu;
                if (w->contacts.size() != 10000) ok = false;
            }
            removeStore(path);
            return r;
        };
        floorRun();
        windowRun();
        std::vector<double> ratios, cpuRatios, floors, windows, floorsCpu, windowsCpu, turns, turnsCpu;
        for (int run = 0; run < runs; ++run) {
            Run f, w;
            if (run % 2 == 0) {
                f = floorRun();
                w = windowRun();
            } else {
                w = windowRun();
                f = floorRun();
            }
            std::printf("  run %d: window %.1f ms (CPU %.1f), floor %.1f ms (CPU %.1f)\n", run, w.wall, w.cpu,
                        f.wall, f.cpu);
            ratios.push_back(w.wall / f.wall);
            cpuRatios.push_back(w.cpu / f.cpu);
            floors.push_back(f.wall);
            windows.push_back(w.wall);
            floorsCpu.push_back(f.cpu);
            windowsCpu.push_back(w.cpu);
            turns.push_back(w.turn);
            turnsCpu.push_back(w.turnCpu);
        }
        const double ratio = bench::median(ratios);
        const double turn = *std::max_element(turns.begin(), turns.end());
        std::printf(
            "import 10,000 (%d runs): ratio median %.2f, range %.2f-%.2f (goal <= 1.2); window %.1f ms, "
            "floor %.1f ms; CPU (all threads) ratio median %.2f, window %.1f ms, floor %.1f ms\n",
            runs, ratio, *std::min_element(ratios.begin(), ratios.end()),
            *std::max_element(ratios.begin(), ratios.end()), bench::median(windows), bench::median(floors),
            bench::median(cpuRatios), bench::median(windowsCpu), bench::median(floorsCpu));
        std::printf(
            "UI turn during the import: longest %.1f ms (median of the runs' longest %.1f), CPU longest "
            "%.1f ms (goal < 16; a turn's bound includes the 1 ms wait)\n",
            turn, bench::median(turns), *std::max_element(turnsCpu.begin(), turnsCpu.end()));
        ok = ok && ratio <= 1.2 && turn < 16;
    }
    std::filesystem::remove_all(dir);
    std::printf("%s\n", ok ? "all goals met" : "GOALS MISSED");
    return ok ? 0 : 1;
}
