/*
 * Draws one device value per byte, keeps its low eight bits and hex-encodes the result.
 */
#include "core/random.h"

#include <random>

#include "core/hex.h"

namespace kivo {

std::string randomHex(size_t count) {
    thread_local std::random_device device("default");
    std::string bytes(count, '\0');
    for (char& b : bytes) b = static_cast<char>(device() & 0xFF);
    return hexEncode(bytes);
}

}  // namespace kivo
