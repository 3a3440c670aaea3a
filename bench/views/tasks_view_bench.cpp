// The tasks view over 1,000 tasks (250 overdue, 250 due today, 250 upcoming, 250 without a date, a tenth
// of them with a linked email or a reminder) and 100 done, in a headless main window painting into a
// picture of 1440 by 900 DIPs: one frame of To do and of Overdue at scale 1 and 2, and ticking the first
// task done (or back) from the click on its ring to the finished frame. Run with
// --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true on a shared machine.
// Goals: a frame under 8 ms; a tick from click to frame under 16 ms (medians).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/app.h"
#include "bench/support/bench_store.h"
#include "bench/support/headless_app.h"
#include "calendar/calendar_clock.h"
#include "calendar/civil_time.h"
#include "calendar/task_state.h"
#include "core/date_time.h"
#include "platform/ui_thread.h"
#include "store/store.h"

namespace {

using namespace kivo;

constexpr int kWidth = 1440, kHeight = 900;

struct Data : bench::BenchStore {
    Data() : BenchStore("tasks-bench") {
        setenv("TZ", "Europe/Berlin", 1);
        const int64_t now = makeLocalTime(2026, 6, 17, 10, 20, 0);
        setCalendarNow(now);
        std::vector<CalEvent> tasks;
        for (int i = 0; i < 1100; ++i) {
            CalEvent t;
            t.kind = "task";
            t.sid = "task-" + std::to_string(i);
            t.uid = t.sid;
            t.title = "Follow up on the northern region's order " + std::to_string(i);
            switch (i % 4) {
                case 0:
                    t.start = now - 3600 * (1 + i);
                    break;
                case 1:
                    t.start = toUnixTime(2026, 6, 17, 0, 0, 0), t.allDay = true;
                    break;
                case 2:
                    t.start = now + 86400 * (1 + i % 90);
                    break;
                default:
                    break;
            }
            t.end = t.allDay ? t.start + 86400 : t.start;
            if (i % 10 == 0)
                t.mail = R"({"acct":1,"folder":"INBOX","from":"Ann <ann@example.org>","subject":"Order"})";
            if (i % 10 == 5) t.alarms = {15};
            if (i >= 1000) t.done = now - 3600 * (i - 999);
            t.created = now - 86400 * 30 + i;
            tasks.push_back(t);
        }
        store->applyServerEvents(tasks);
    }
};

Data& data() {
    static Data d;
    return d;
}

std::unique_ptr<App> tasksWindow(int scale, int filter) {
    data().store->setSetting("ui_tasks", "0");
    data().store->setSetting("tasks.filter", std::to_string(filter));
    std::unique_ptr<App> app = bench::headlessApp(*data().store, kWidth, kHeight, scale);
    app->closeSheet();
    app->openTasks();
    app->paint();
    return app;
}

void BM_Frame(benchmark::State& state) {
    std::unique_ptr<App> app = tasksWindow(int(state.range(1)), int(state.range(0)));
    for (auto _ : state) app->paint();
    state.counters["tasks"] = double(app->taskList.size());
    app->endSession();
}

// The first row's ring clicked, then the frame; the task goes to Done and the next click ticks the new
// first row, so every click marks a task done. Each 100 clicks the tasks are put back undone (untimed).
void BM_TickDone(benchmark::State& state) {
    std::unique_ptr<App> app = tasksWindow(1, kTasksToDo);
    int clicks = 0;
    for (auto _ : state) {
        const HotRect* ring = nullptr;
        for (const HotRect& h : app->hots)
            if (h.kind == kHotTaskCheck && !ring) ring = &h;
        const float x = ring->rect.x + 11, y = ring->rect.y + 11;
        app->onMouseDown(x, y, false);
        app->onMouseUp(x, y);
        app->paint();
        if (++clicks % 100 == 0) {
            state.PauseTiming();
            for (const CalEvent* t : app->tasksInState(kTasksDone))
                if (std::stoi(t->sid.substr(5)) < 1000) {
                    CalEvent undone = *t;
                    undone.done = 0;
                    data().store->saveEvent(undone);
                }
            app->calendarChanged();
            app->paint();
            state.ResumeTiming();
        }
    }
    app->endSession();
}

BENCHMARK(BM_Frame)
    ->Args({kTasksToDo, 1})
    ->Args({kTasksToDo, 2})
    ->Args({kTasksOverdue, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickDone)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    Canvas::loadBuiltinFonts();
    initUi();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
