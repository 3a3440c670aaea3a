#pragma once
// Bounded polling: tests and fixtures wait for something to happen without ever hanging.

#include <chrono>
#include <functional>
#include <thread>

namespace kivo::test {

// Asks `done` every stepMs until it holds; false when it still does not once timeoutMs have passed. It is
// asked at least once, and once more after the last pause.
inline bool waitUntil(int timeoutMs, const std::function<bool()>& done, int stepMs = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    }
}

}  // namespace kivo::test
