// IMAP folder names in modified UTF-7 from hostile bytes: decoding never fails, and a name that is valid
// UTF-8 comes back unchanged from its encoding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/imap_utf7.h"
#include "core/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string decoded = kivo::decodeImapUtf7(input);
    (void)kivo::encodeImapUtf7(decoded);
    std::string valid = kivo::validUtf8(std::string(input));
    if (valid.find('\0') == std::string::npos) {
        std::string encoded = kivo::encodeImapUtf7(valid);
        for (char c : encoded)
            if (uint8_t(c) < 0x20 || uint8_t(c) > 0x7E) std::abort();  // the wire form is printable ASCII
        if (kivo::decodeImapUtf7(encoded) != valid) std::abort();
    }
    return 0;
}
