#pragma once
// A point in time by which a whole exchange must be over, on the steady clock. Every single wait of a
// connection is cut to what is left before it.

#include <chrono>

namespace kivo {

using Deadline = std::chrono::steady_clock::time_point;

inline constexpr Deadline kNoDeadline = Deadline::max();

// `seconds` from now; kNoDeadline when negative.
inline Deadline deadlineIn(int seconds) {
    if (seconds < 0) return kNoDeadline;
    return std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
}

}  // namespace kivo
