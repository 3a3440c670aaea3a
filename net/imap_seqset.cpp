#include "net/imap_seqset.h"

#include <algorithm>
#include <charconv>

namespace kivo {

namespace {

void appendNumber(std::string& out, uint64_t n) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end);
}

}  // namespace

std::string uidSet(std::vector<uint64_t>& uids) {
    std::sort(uids.begin(), uids.end());
    uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
    std::string set;
    for (size_t i = 0; i < uids.size();) {
        size_t last = i;
        while (last + 1 < uids.size() && uids[last + 1] == uids[last] + 1) ++last;
        if (!set.empty()) set += ',';
        appendNumber(set, uids[i]);
        if (last > i) {
            set += ':';
            appendNumber(set, uids[last]);
        }
        i = last + 1;
    }
    return set;
}

}  // namespace kivo
