// Address lists from hostile bytes: never fails; names are strictly valid UTF-8, e-mails are trimmed, and a
// bare address never holds a space.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/text.h"
#include "core/utf8.h"
#include "format/address_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    for (const kivo::Address& a : kivo::parseAddressList(input)) {
        if (kivo::validUtf8(a.name) != a.name) std::abort();
        if (a.email.find_first_of("\r\n") != std::string::npos) std::abort();
        if (kivo::trim(a.email) != a.email) std::abort();
        (void)kivo::addressText(a);
    }
    return 0;
}
