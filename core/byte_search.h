#pragma once
// Substring search that stays linear on hostile input (a long needle made of one repeated byte against a
// haystack of the same), where std::string_view::find can take time in the product of the two lengths.

#include <cstddef>
#include <string_view>

namespace kivo {

// The first position at or after `from` where `needle` occurs, else npos; an empty needle matches at
// `from` when that is inside or at the end of the haystack.
size_t findBytes(std::string_view haystack, std::string_view needle, size_t from = 0);

}  // namespace kivo
