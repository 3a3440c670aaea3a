#pragma once
// Dates of mail: the Date header, an ENVELOPE date or an INTERNALDATE, read leniently to Unix seconds.

#include <cstdint>
#include <string_view>

namespace kivo {

// 0 to 11 for an English month name or its first three letters (any case); -1 otherwise.
int monthIndex(std::string_view word);

// Unix seconds (UTC), or 0 when no day, month name and year from 1970 on can be read. Understands
// "Tue, 12 Mar 2024 10:20:30 +0100", "12-Mar-2024 10:20:30 -0700", two-digit years and the North American
// zone names; other zone words count as UTC, and the last zone in the text wins.
int64_t parseMailDate(std::string_view text);

}  // namespace kivo
