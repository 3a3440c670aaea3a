// Base64 and quoted-printable decoding of hostile bytes: never fails, never grows the text, and base64
// gives back what it encoded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/base64.h"
#include "core/quoted_printable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    if (kivo::base64Decode(input).size() > input.size() * 3 / 4) std::abort();
    if (kivo::qpDecode(input, false).size() > input.size()) std::abort();
    if (kivo::qpDecode(input, true).size() > input.size()) std::abort();
    if (kivo::base64Decode(kivo::base64Encode(input)) != input) std::abort();
    return 0;
}
