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
#include "windows/book_window.h"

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

int main() {
    if (!Canvas::loadBuiltinFonts()) {
        std::fprintf(stderr, "fonts missing\n");
        return 1;
    }
    char pattern[] = "/tmp/kivo-book-bench-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    bool ok = true;
    {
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
    {
        // Import of 10,000 contacts: the floor (the file read and merged into an empty store) beside the
        // window's import of the same file into an empty store.
        const std::string file = dir + "/ten-thousand.csv";
        {
            std::string text = writeContactsCsv(bench::sampleContacts(10000, "example.net"));
            FILE* f = std::fopen(file.c_str(), "wb");
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
        std::vector<double> floors, windows, turns, floorsCpu, windowsCpu, turnsCpu;
        for (int run = 0; run < 7; ++run) {
            {
                Store store(dir + "/floor" + std::to_string(run) + ".sqlite");
                const auto start = Clock::now();
                const double cpu = processCpuMs();
                ImportCounts counts = store.importContacts(readContactFile(file).contacts);
                floors.push_back(msSince(start));
                floorsCpu.push_back(processCpuMs() - cpu);
                if (counts.added != 10000) ok = false;
            }
            {
                Store store(dir + "/window" + std::to_string(run) + ".sqlite");
                Owner owner(store);
                std::unique_ptr<BookWindow> w = openBook(owner);
                double longest = 0, longestCpu = 0;
                const auto start = Clock::now();
                const double cpu = processCpuMs();
                w->importFrom(file);
                while (w->busy()) {
                    const auto turn = Clock::now();
                    const double turnCpu = threadCpuMs();
                    pumpUi(1);
                    longest = std::max(longest, msSince(turn));
                    longestCpu = std::max(longestCpu, threadCpuMs() - turnCpu);
                }
                windows.push_back(msSince(start));
                windowsCpu.push_back(processCpuMs() - cpu);
                turns.push_back(longest);
                turnsCpu.push_back(longestCpu);
                if (w->contacts.size() != 10000) ok = false;
            }
        }
        const double floor = bench::median(floors), window = bench::median(windows);
        const double turn = *std::max_element(turns.begin(), turns.end());
        const double floorCpu = bench::median(floorsCpu), windowCpu = bench::median(windowsCpu);
        std::printf(
            "import 10,000: window %.1f ms, floor %.1f ms, ratio %.2f (goal <= 1.2); CPU (all threads) "
            "window "
            "%.1f ms, floor %.1f ms, ratio %.2f\n",
            window, floor, window / floor, windowCpu, floorCpu, windowCpu / floorCpu);
        std::printf(
            "longest UI turn during the import: %.1f ms, CPU %.1f ms (goal < 16; a turn's bound includes the "
            "1 ms wait)\n",
            turn, *std::max_element(turnsCpu.begin(), turnsCpu.end()));
        ok = ok && window <= 1.2 * floor && turn < 16;
    }
    std::filesystem::remove_all(dir);
    std::printf("%s\n", ok ? "all goals met" : "GOALS MISSED");
    return ok ? 0 : 1;
}
