/*
 * Picks the wait from the error's wording and the number of failures in a row; the first group of
 * words that matches decides, and each kind of wait has its own maximum in the timings.
 */
#include "sync/retry_delay.h"

#include <algorithm>
#include <cstdint>

#include "core/text.h"

namespace kivo {

namespace {

bool holdsAny(const std::string& text, std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(),
                       [&](const char* word) { return text.find(word) != std::string::npos; });
}

}  // namespace

int retryDelay(const std::string& text, int n, const WatchTimings& timings) {
    const std::string lowered = lower(text);
    const int64_t times = std::max(n, 1);
    if (holdsAny(lowered, {"limit", "rate", "too many"}))
        return static_cast<int>(std::min<int64_t>(timings.rateLimitSec * times, timings.rateLimitMaxSec));
    if (holdsAny(lowered, {"authenticationfailed", "invalid credentials", "login failed", "login failure"}))
        return static_cast<int>(std::min<int64_t>(timings.signInSec * times, timings.signInMaxSec));
    // Six doublings at most keep the shift small however long the failures last. The first failure
    // already waits backoffSec times 2, the third times 8.
    const int64_t doublings = std::min<int64_t>(times, 6);
    return static_cast<int>(
        std::min<int64_t>(timings.backoffSec * (int64_t{1} << doublings), timings.backoffMaxSec));
}

}  // namespace kivo
