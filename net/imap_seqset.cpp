#include "net/imap_seqset.h"

#include <algorithm>

namespace kivo {

std::string uidSet(std::vector<uint64_t>& uids) {
    std::sort(uids.begin(), uids.end());
    uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
    std::string set;
    for (size_t i = 0; i < uids.size();) {
        size_t last = i;
        while (last + 1 < uids.size() && uids[last + 1] == uids[last] + 1) ++last;
        if (!set.empty()) set += ',';
        set += std::to_string(uids[i]);
        if (last > i) {
            set += ':';
            set += std::to_string(uids[last]);
        }
        i = last + 1;
    }
    return set;
}

}  // namespace kivo
