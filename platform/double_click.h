#pragma once
// Windows-style double clicks: a press is the second of a double click when it comes within the
// double-click time and distance of the previous press at the same button, and that press was not itself
// the second of a double click (so a triple click is a double click and then a single press).

#include <cstdint>
#include <cstdlib>

namespace kivo {

// The longest time between the two presses of a double click.
inline constexpr unsigned kDoubleClickMs = 400;

class DoubleClickClassifier {
public:
    DoubleClickClassifier(unsigned timeMs = kDoubleClickMs, int distance = 5)
        : timeMs_(timeMs), distance_(distance) {}

    // `timeMs` is the press's event time; returns true when it completes a double click.
    bool press(int button, std::uint32_t timeMs, int x, int y) {
        bool dbl = pending_ && button == button_ && timeMs - time_ <= timeMs_ &&
                   std::abs(x - x_) <= distance_ && std::abs(y - y_) <= distance_;
        pending_ = !dbl;
        button_ = button;
        time_ = timeMs;
        x_ = x;
        y_ = y;
        return dbl;
    }

private:
    unsigned timeMs_;
    int distance_;
    bool pending_ = false;
    int button_ = 0;
    std::uint32_t time_ = 0;
    int x_ = 0;
    int y_ = 0;
};

}  // namespace kivo
