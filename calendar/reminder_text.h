#pragma once
// How a reminder's offset reads: "At the start", "1 hour before", "2 days before", "45 minutes before".

#include <string>

namespace kivo {

// `minutes` before the start; whole weeks, days and hours are named as such.
std::u16string reminderText(int minutes);

}  // namespace kivo
