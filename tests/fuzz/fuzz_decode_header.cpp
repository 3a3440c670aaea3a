// Header text from hostile bytes: never fails, always strictly valid UTF-8, never starts or ends with white
// space.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/text.h"
#include "core/utf8.h"
#include "format/encoded_words.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string text = kivo::decodeHeader(input);
    if (kivo::validUtf8(text) != text) std::abort();
    if (kivo::trim(text) != text) std::abort();
    return 0;
}
