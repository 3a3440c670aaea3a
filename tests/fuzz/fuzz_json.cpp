// Json::parse on arbitrary bytes: it either fails with an Error or gives a value whose written form parses
// back to the same text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/error.h"
#include "core/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    kivo::Json value;
    try {
        value = kivo::Json::parse(text);
    } catch (const kivo::Error&) {
        return 0;
    }
    const std::string written = value.dump();
    if (kivo::Json::parse(written).dump() != written) std::abort();
    value.asInt();
    value.asString();
    value.get("a").at(0).asBool();
    return 0;
}
