#pragma once
// A window's work timed beside its floor (the same work done without the window), round after round, with
// the longest turn of the UI thread's loop while the window worked. Each turn is timed twice: by the wall
// clock (which also counts the time the thread waited for a processor on a shared machine) and by the
// thread's own processor time (what the UI thread did in it).

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/support/timing.h"

namespace kivo::bench {

// The longest turn of the UI thread's loop so far.
struct LongestTurn {
    double wallMs = 0;
    double cpuMs = 0;

    // Times one turn; `idleMs` of it is the loop waiting for work, which is not a stall.
    template <class Work>
    void time(Work&& work, double idleMs) {
        const double cpu = threadCpuMs();
        const auto wall = Clock::now();
        work();
        wallMs = std::max(wallMs, msSince(wall) - idleMs);
        cpuMs = std::max(cpuMs, threadCpuMs() - cpu);
    }
};

// The counted rounds.
struct WindowRounds {
    void add(double windowMs, double floorMs, const LongestTurn& turn) {
        window.push_back(windowMs);
        floor.push_back(floorMs);
        ratios.push_back(windowMs / floorMs);
        stalls.push_back(turn.cpuMs);
        wallStalls.push_back(turn.wallMs);
    }

    // The medians of the ratio window/floor and of the longest turns, beside their goals ("<= 1.20").
    void printRatioAndTurns(const char* ratioGoal, const char* turnGoal) const {
        std::printf("  ratio window/floor           : %8.2f (goal %s)\n", median(ratios), ratioGoal);
        std::printf(
            "  longest UI turn, processor   : %8.2f ms (median of rounds), %.2f ms at most (goal %s)\n",
            median(stalls), *std::max_element(stalls.begin(), stalls.end()), turnGoal);
        std::printf("  longest UI turn, wall clock  : %8.2f ms (median of rounds), %.2f ms at most\n",
                    median(wallStalls), *std::max_element(wallStalls.begin(), wallStalls.end()));
    }

    std::vector<double> window, floor, ratios, stalls, wallStalls;
};

}  // namespace kivo::bench
