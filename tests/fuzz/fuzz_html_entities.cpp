// HTML character references from hostile bytes: never fails, and text without "&" passes unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/html_entities.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string text = kivo::decodeEntities(input);
    // A reference of at most 13 bytes gives at most 4 bytes: the text never grows.
    if (text.size() > input.size()) std::abort();
    if (input.find('&') == std::string_view::npos && text != input) std::abort();
    return 0;
}
