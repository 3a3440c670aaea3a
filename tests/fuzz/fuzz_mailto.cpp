// mailto: links from hostile bytes: a link is read or refused with an Error, never anything else; what it
// gives is UTF-8, and no recipient or subject can hold a line break or NUL.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/utf8.h"
#include "format/mailto.h"

namespace {

void checkHeaderValue(const std::string& value) {
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) std::abort();
    if (!kivo::isUtf8(value)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    try {
        kivo::MailtoLink link = kivo::parseMailto(input);
        for (const std::string* value : {&link.to, &link.cc, &link.bcc, &link.subject})
            checkHeaderValue(*value);
        if (!kivo::isUtf8(link.body) || link.body.find('\r') != std::string::npos) std::abort();
    } catch (const kivo::Error&) {
    }
    return 0;
}
