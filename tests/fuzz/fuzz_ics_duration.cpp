// DURATION values from hostile bytes: no overflow (UBSan halts on one), and a valid value written back in
// seconds reads to the same number.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "calendar/ics_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    bool ok = false;
    const int64_t seconds = kivo::parseIcsDuration(text, &ok);
    if (!ok && seconds != 0) std::abort();
    if (ok) {
        const std::string again =
            (seconds < 0 ? "-PT" + std::to_string(-seconds) : "PT" + std::to_string(seconds)) + "S";
        bool ok2 = false;
        if (kivo::parseIcsDuration(again, &ok2) != seconds || !ok2) std::abort();
    }
    kivo::parseUtcOffset(text);
    kivo::leadingNumber(text, INT32_MIN, INT32_MAX);
    return 0;
}
