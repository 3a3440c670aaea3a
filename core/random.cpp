#include "core/random.h"

#include <random>

namespace kivo {

std::string randomHex(size_t count) {
    static constexpr char kHex[] = "0123456789abcdef";
    thread_local std::random_device device("default");
    std::string out;
    out.resize(count * 2);
    for (size_t i = 0; i < count; ++i) {
        unsigned byte = device() & 0xFF;
        out[2 * i] = kHex[byte >> 4];
        out[2 * i + 1] = kHex[byte & 15];
    }
    return out;
}

}  // namespace kivo
