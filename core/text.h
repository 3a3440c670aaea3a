#pragma once
// String helpers over UTF-8 byte strings: trimming, ASCII case, splitting and joining, and strict decimal
// numbers. Case-insensitive always means ASCII case only; bytes of 0x80 and above are never folded.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kivo {

// Space, TAB, CR and LF: the set nearly every caller trims.
inline constexpr std::string_view kWhitespace = " \t\r\n";

std::string lower(std::string_view text);
std::string upper(std::string_view text);

// The text without the leading and trailing bytes that occur in `set`.
std::string trim(std::string_view text, std::string_view set = kWhitespace);
// The same, as a view into the text.
std::string_view trimView(std::string_view text, std::string_view set = kWhitespace);
// The text without the trailing bytes that occur in `set` (a view into `text`).
std::string_view trimEnd(std::string_view text, std::string_view set = kWhitespace);

bool istartsWith(std::string_view text, std::string_view prefix);
bool iequals(std::string_view a, std::string_view b);
// The first position at or after `start` where `needle` occurs ignoring ASCII case, else npos.
size_t ifind(std::string_view haystack, std::string_view needle, size_t start = 0);

std::string join(const std::vector<std::string>& parts, std::string_view separator);
// Every occurrence of `from` replaced by `to`; the inserted text is never searched again.
std::string replaceAll(std::string text, std::string_view from, std::string_view to);
// The fields between separators, empty fields included ("" gives one empty field).
std::vector<std::string> split(std::string_view text, char separator);
// The runs of bytes between white space (space, TAB, LF, VT, FF, CR); never an empty word.
std::vector<std::string> splitWords(std::string_view text);

// Strict decimal: digits only, no sign or space. `out` is written only on success. Values above
// 18446744073709551609 are refused.
bool parseUint(std::string_view text, uint64_t& out);
uint64_t toUint(std::string_view text, uint64_t fallback);
// The decimal digits in groups of three, separated by commas: 1234567 gives "1,234,567".
std::string groupedDigits(uint64_t n);

}  // namespace kivo
