#pragma once
// The answer of the Kivo server to "cal_sync": {"changes":[item, ...],"now":N}, read item by item as it
// stands, never as one tree (it can hold a whole calendar).

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/cal_event.h"

namespace kivo {

struct CalSyncAnswer {
    // The items the server changed since the cursor, those without sid or uid left out.
    std::vector<CalEvent> changes;
    // The server's clock, the next cursor; 0 when missing or not a number.
    int64_t now = 0;
};

// Members other than "changes" and "now" are skipped; a repeated member replaces the first, and an answer
// that is no object carries nothing. Raises Error exactly where Json::parse would, the text after the
// answer included.
CalSyncAnswer readCalSyncAnswer(std::string_view text);

}  // namespace kivo
