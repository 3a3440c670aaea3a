#pragma once
// IMAP sequence sets of UIDs: written from a list, and read back to tell what a command asked for.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kivo {

// Sorts `uids` and removes duplicates in place (callers that need their list unchanged pass a copy),
// then writes each run of consecutive UIDs as "first:last" and joins the items with ",":
// 9, 3, 5, 4, 10, 1, 9 give "1,3:5,9:10". An empty list gives the empty text.
std::string uidSet(std::vector<uint64_t>& uids);
// The same for a list the caller keeps as it is.
inline std::string uidSetOf(std::vector<uint64_t> uids) {
    return uidSet(uids);
}

// A sequence set read back ("1,3:5,9:*"), "*" standing for `star` (the highest number in use; give the
// largest uint64_t when it is not known). Either end of a range may be the lower one. Text that is no
// sequence set holds every number, so that nothing is dropped on a guess.
class SequenceSet {
public:
    SequenceSet(std::string_view set, uint64_t star);
    bool contains(uint64_t n) const;

private:
    std::vector<std::pair<uint64_t, uint64_t>> ranges_;  // inclusive, as written
    bool all_ = false;
};

}  // namespace kivo
