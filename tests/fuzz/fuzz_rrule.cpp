// Recurrence rules from hostile bytes: expansion stays within its caps, in order and inside the window,
// with no overflow (UBSan halts on one), and the description never fails.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "calendar/recurrence.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setenv("TZ", "America/New_York", 1);
    if (size < 2) return 0;
    const bool allDay = data[0] & 1;
    const char* zones[] = {"", "UTC", "Europe/Berlin", "Australia/Sydney"};
    const std::string zone = zones[(data[0] >> 1) & 3];
    const int64_t start = 1700000000 + int64_t(data[1]) * 86400 * 37;
    const std::string rule(reinterpret_cast<const char*>(data) + 2, size - 2);
    const int64_t from = start - 86400, to = start + 3650LL * 86400;
    const auto starts = kivo::expandRrule(start, start + 3600, allDay, rule, {start + 86400}, from, to, zone);
    if (starts.size() > kivo::kMaxRecurrenceStarts) std::abort();
    for (size_t i = 0; i < starts.size(); ++i) {
        if (starts[i] >= to || starts[i] + 3600 <= from) std::abort();
        if (i && starts[i] <= starts[i - 1]) std::abort();
    }
    kivo::describeRrule(rule);
    return 0;
}
