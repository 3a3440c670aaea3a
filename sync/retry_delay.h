#pragma once
// How long a watcher waits before it tries a failed mailbox again.

#include <string>

#include "sync/watch_timings.h"

namespace kivo {

// Seconds before the next attempt after the n-th failed cycle in a row (n from 1), by the error's text
// (ASCII case ignored): a rate limit ("limit", "rate", "too many") backs off linearly from 5 minutes to
// half an hour, a refused sign-in ("authenticationfailed", "invalid credentials", "login failed", "login
// failure") from 10 minutes to an hour, anything else doubles from 20 seconds to 10 minutes.
int retryDelay(const std::string& text, int n, const WatchTimings& timings = {});

}  // namespace kivo
