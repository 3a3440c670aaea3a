// IMAP folder names in modified UTF-7 from hostile bytes: decoding never fails and never gives a control
// character, and a name that is valid UTF-8 without controls comes back unchanged from its encoding.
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
    for (char c : decoded)
        if (uint8_t(c) < 0x20 || uint8_t(c) == 0x7F) std::abort();  // no control character is shown
    (void)kivo::encodeImapUtf7(decoded);
    std::string valid = kivo::validUtf8(std::string(input));
    bool controls = false;  // C0, DEL and C1 (U+0080 to U+009F, 0xC2 0x80 to 0xC2 0x9F)
    for (size_t i = 0; i < valid.size(); ++i) {
        const uint8_t c = uint8_t(valid[i]);
        controls = controls || c < 0x20 || c == 0x7F ||
                   (c == 0xC2 && i + 1 < valid.size() && uint8_t(valid[i + 1]) <= 0x9F);
    }
    if (!controls) {
        std::string encoded = kivo::encodeImapUtf7(valid);
        for (char c : encoded)
            if (uint8_t(c) < 0x20 || uint8_t(c) > 0x7E) std::abort();  // the wire form is printable ASCII
        if (kivo::decodeImapUtf7(encoded) != valid) std::abort();
    }
    return 0;
}
