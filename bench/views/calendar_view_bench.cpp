// The calendar view over a calendar of 5,000 events (200 of them weekly or daily series), in a headless
// main window painting into a picture of 1440 by 900 DIPs: the first opening (reading every event from the
// store); a step to the next month or week from the key to the finished frame; one frame of a shown month
// or week at scale 1 and 2, alone and after the pointer moved to another item. Beside them, the floor:
// listOccurrences over the events already in memory for the range the step shows. Run with
// --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true on a shared machine. Goals: first
// opening under 100 ms; a step under 16 ms; a frame under 8 ms (medians).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "app/app.h"
#include "bench/support/bench_store.h"
#include "bench/support/headless_app.h"
#include "calendar/calendar_clock.h"
#include "calendar/civil_time.h"
#include "core/date_time.h"
#include "platform/keys.h"
#include "platform/ui_thread.h"
#include "store/store.h"
#include "views/calendar/cal_navigation.h"

namespace {

using namespace kivo;

constexpr int kWidth = 1440, kHeight = 900;

// A data folder of its own, made once: 4,800 single events over 2026 (a tenth of them all-day), 100
// weekly and 100 daily series of a few months each, and "now" in the middle of June.
struct Data : bench::BenchStore {
    Data() : BenchStore("calendar-bench") {
        setenv("TZ", "Europe/Berlin", 1);
        std::mt19937 random(7);
        const int64_t year = makeLocalTime(2026, 1, 1, 0, 0, 0);
        for (int i = 0; i < 5000; ++i) {
            CalEvent e;
            e.title = "Meeting about the northern region " + std::to_string(i);
            e.location = i % 3 == 0 ? "Room " + std::to_string(i % 40) : "";
            const int day = int(random() % 365), hour = 7 + int(random() % 12);
            if (i < 200) {
                e.start = makeLocalTime(2026, 1 + i % 12, 1 + day % 28, hour, 0, 0);
                e.end = e.start + 1800;
                e.rrule = i % 2 ? "FREQ=WEEKLY;COUNT=20" : "FREQ=DAILY;COUNT=60";
                e.tz = "Europe/Berlin";
            } else if (i % 10 == 0) {
                e.start = toUnixTime(2026, 1, 1, 0, 0, 0) + int64_t(day) * 86400;
                e.end = e.start + 86400 * (1 + i % 3);
                e.allDay = true;
            } else {
                e.start = year + int64_t(day) * 86400 + hour * 3600;
                e.end = e.start + 1800 * (1 + int(random() % 4));
            }
            store->saveEvent(e);
        }
        setCalendarNow(makeLocalTime(2026, 6, 17, 10, 20, 0));
    }
};

Data& data() {
    static Data d;
    return d;
}

std::unique_ptr<App> mainWindow(int scale) {
    // Not reopened by the start: the calendar opens when the benchmark opens it.
    data().store->setSetting("ui_cal", "0");
    std::unique_ptr<App> app = bench::headlessApp(*data().store, kWidth, kHeight, scale);
    app->closeSheet();
    // The mail view's first frame: the user has the main window on screen before opening the calendar.
    app->paint();
    return app;
}

// Opening the calendar the first time: every event read from the store, the lists made, one frame.
void BM_FirstOpen(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<App> app = mainWindow(1);
        state.ResumeTiming();
        app->showCalendarAt(0, kCalMonth);
        app->paint();
        state.PauseTiming();
        app->endSession();
        app.reset();
        state.ResumeTiming();
    }
}

// Right then Left, each from the key to the finished frame (a step forward and a step back per two
// iterations, so the data stay as dense).
void BM_Step(benchmark::State& state) {
    std::unique_ptr<App> app = mainWindow(1);
    app->showCalendarAt(0, int(state.range(0)));
    app->paint();
    bool forward = true;
    for (auto _ : state) {
        app->onKey(forward ? kKeyRight : kKeyLeft, false, false);
        app->paint();
        forward = !forward;
    }
    state.counters["items"] = double(app->calItems.size());
    app->endSession();
}

void BM_Frame(benchmark::State& state) {
    std::unique_ptr<App> app = mainWindow(int(state.range(1)));
    app->showCalendarAt(0, int(state.range(0)));
    for (auto _ : state) app->paint();
    state.counters["items"] = double(app->calItems.size());
    app->endSession();
}

// A frame after the pointer moved from one item to another (each shows its hover colour and tooltip).
void BM_HoverFrame(benchmark::State& state) {
    std::unique_ptr<App> app = mainWindow(int(state.range(1)));
    app->showCalendarAt(0, int(state.range(0)));
    app->paint();
    std::vector<Rect> items;
    for (const HotRect& h : app->hots)
        if (h.kind == kHotCalItem && h.rect.x > app->sidebarRect.width) items.push_back(h.rect);
    if (items.size() < 2) return state.SkipWithError("no items shown");
    const Rect a = items.front(), b = items[items.size() / 2];
    bool first = true;
    for (auto _ : state) {
        const Rect& r = first ? a : b;
        app->trackMouse(r.x + 4, r.y + 4);
        app->paint();
        first = !first;
    }
    app->endSession();
}

// The floor: the occurrences of the range a step shows, from the events in memory.
void BM_ListOccurrencesFloor(benchmark::State& state) {
    const std::vector<CalEvent> events = data().store->events(false);
    const int view = int(state.range(0));
    const DayRange r = viewRange(view, stepAnchor(view, makeLocalTime(2026, 6, 17, 0, 0, 0), 1), false);
    size_t n = 0;
    for (auto _ : state) n = listOccurrences(events, r.from, r.to).size();
    state.counters["items"] = double(n);
}

BENCHMARK(BM_FirstOpen)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Step)->Arg(kCalMonth)->Arg(kCalWeek)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame)
    ->Args({kCalMonth, 1})
    ->Args({kCalMonth, 2})
    ->Args({kCalWeek, 1})
    ->Args({kCalWeek, 2})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HoverFrame)
    ->Args({kCalMonth, 1})
    ->Args({kCalMonth, 2})
    ->Args({kCalWeek, 1})
    ->Args({kCalWeek, 2})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListOccurrencesFloor)->Arg(kCalMonth)->Arg(kCalWeek)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    Canvas::loadBuiltinFonts();
    initUi();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
