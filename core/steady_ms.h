#pragma once
// The steady clock in milliseconds: for spans of time measured on this PC (cache ages, edit times); it
// never jumps with the wall clock, and its zero means nothing.

#include <chrono>
#include <cstdint>

namespace kivo {

inline uint64_t steadyMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

}  // namespace kivo
