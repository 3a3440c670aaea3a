/*
 * Answers the current time from one atomic override, falling back to the system clock while that
 * override is 0.
 */
#include "calendar/calendar_clock.h"

#include <atomic>
#include <ctime>

namespace kivo {

namespace {

std::atomic<int64_t> fixedNow{0};

}  // namespace

int64_t calendarNow() {
    const int64_t fixed = fixedNow.load(std::memory_order_relaxed);
    return fixed != 0 ? fixed : int64_t(std::time(nullptr));
}

void setCalendarNow(int64_t fixed) {
    fixedNow.store(fixed, std::memory_order_relaxed);
}

}  // namespace kivo
