// HTML to text from hostile bytes: never fails, and the text never starts or ends with white space.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/text.h"
#include "format/html_to_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string text = kivo::htmlToText(input);
    if (kivo::trim(text) != text) std::abort();
    if (text.find("\n\n\n") != std::string::npos) std::abort();
    return 0;
}
