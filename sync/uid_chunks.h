#pragma once
// Long UID lists go to servers in pieces: one command or request per chunk.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kivo {

// Calls each(chunk) for the UIDs in order, `size` at a time (the last chunk may be shorter).
template <class Each>
void forEachChunk(const std::vector<uint64_t>& uids, size_t size, Each&& each) {
    for (size_t at = 0; at < uids.size(); at += size) {
        const auto first = uids.begin() + static_cast<std::ptrdiff_t>(at);
        const auto last = uids.begin() + static_cast<std::ptrdiff_t>(std::min(uids.size(), at + size));
        each(std::vector<uint64_t>(first, last));
    }
}

}  // namespace kivo
