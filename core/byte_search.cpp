#include "core/byte_search.h"

#include <string.h>

namespace kivo {

size_t findBytes(std::string_view haystack, std::string_view needle, size_t from) {
    if (from > haystack.size()) return std::string_view::npos;
    if (needle.empty()) return from;
    // glibc's memmem falls back to the two-way algorithm, linear in the worst case.
    const void* hit = memmem(haystack.data() + from, haystack.size() - from, needle.data(), needle.size());
    return hit ? size_t(static_cast<const char*>(hit) - haystack.data()) : std::string_view::npos;
}

}  // namespace kivo
