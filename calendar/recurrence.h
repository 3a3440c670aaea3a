#pragma once
// Recurrence rules: the instance starts of a repeating series inside a window, and the rule in words.
// Supported: FREQ DAILY, WEEKLY, MONTHLY and YEARLY with INTERVAL, COUNT, UNTIL, BYDAY (with ordinals),
// BYMONTHDAY (negative days too), BYMONTH, BYSETPOS and WKST; other parts are ignored.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kivo {

// At most this many periods are looked at from the series start, and one expansion returns at most this
// many starts.
inline constexpr int kMaxRecurrencePeriods = 20000;
inline constexpr size_t kMaxRecurrenceStarts = 1500;

// The starts of the instances overlapping [from, to), ascending. `exdates` are best given ascending, as
// every stored list is: any other order costs a sorted copy. Dates of an all-day series are UTC dates;
// a timed series repeats at its wall-clock time in its own zone `tz` when the system knows it, else in
// this PC's zone.
std::vector<int64_t> expandRrule(int64_t start, int64_t end, bool allDay, const std::string& rrule,
                                 const std::vector<int64_t>& exdates, int64_t from, int64_t to,
                                 const std::string& tz = {});

// "Every 2 weeks on Mon, Wed, 10 times"; empty for an unsupported FREQ.
std::string describeRrule(const std::string& rrule);

std::vector<int> parseIntList(const std::string& value);
int weekdayCode(const std::string& code);  // "SU" 0 .. "SA" 6, else -1

struct ByDay {
    int ordinal = 0;  // 0: every such weekday
    int weekday = 0;
};
// The days of one month that BYMONTHDAY and BYDAY select (the start's day `startDay` when both are empty).
std::vector<int> monthDays(int year, int month, const std::vector<int>& byMonthDay,
                           const std::vector<ByDay>& byDay, int startDay);
std::vector<int> applyBySetPos(const std::vector<int>& days, const std::vector<int>& bySetPos);

}  // namespace kivo
