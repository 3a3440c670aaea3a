#pragma once
// How long something took, for tests that bound it.

#include <chrono>

namespace kivo::test {

inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace kivo::test
