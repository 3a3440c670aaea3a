#pragma once
// Random identifiers: uids of contacts, notes and events, offline operation ids, MIME boundaries.

#include <string>

namespace kivo {

// `count` random bytes as 2 * count lower-case hexadecimal characters, from the calling thread's own
// non-deterministic random device.
std::string randomHex(size_t count);

}  // namespace kivo
