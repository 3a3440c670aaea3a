#pragma once
// Wall-clock timing for the timer programs of bench/: milliseconds since a moment, and the median of runs.

#include <algorithm>
#include <chrono>
#include <vector>

namespace kivo::bench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace kivo::bench
