#pragma once
// The calendar's "now": the system clock, unless a fixed moment has been set (a test's seeded calendar, a
// benchmark), so that today, the now line and what is coming up are the same on every run.

#include <cstdint>

namespace kivo {

int64_t calendarNow();
// 0 gives the system clock back.
void setCalendarNow(int64_t fixed);

}  // namespace kivo
