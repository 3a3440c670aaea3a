#pragma once
// Dates and times as people type them into the task and event editors ("fri", "tomorrow", "Oct 12, 2026",
// "10/12", "2:30pm", "noon"), read in English, case-insensitively. The texts the editors write themselves
// ("Oct 12, 2026", "9:30 AM") always read back.

#include <cstdint>
#include <string_view>

namespace kivo {

// Minutes since midnight (0..1439). False, with `minutes` untouched, when the text is no time of day.
bool parseTimeOfDay(std::u16string_view text, int& minutes);
// The local midnight of the date read. A text without a year takes the local year of `base` (0: now);
// "today", "tomorrow" and weekday names count from today. False when the text is no date.
bool parseTypedDate(std::u16string_view text, int64_t base, int64_t& when);

}  // namespace kivo
