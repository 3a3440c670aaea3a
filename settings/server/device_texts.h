#pragma once
// The texts of a row of the Devices section: what a browser is, from its user-agent text, and when a
// device was last used, relative to now.

#include <cstdint>
#include <string>
#include <string_view>

namespace kivo {

// "Edge on Windows", "Safari on iPhone", "Firefox", "Browser": the browser, then the platform when one is
// recognised (case-sensitive substrings, the first match of each list wins).
std::u16string deviceLabel(std::string_view userAgent);

// "never" (0 or less), "just now" (under 90 s, or in the future), "12 min ago", "5 h ago", "1 day ago",
// "3 days ago": `when` and `now` are seconds since 1970.
std::u16string relativeTime(int64_t when, int64_t now);

}  // namespace kivo
