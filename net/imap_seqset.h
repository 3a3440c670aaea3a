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

// The UIDs a set names, in the order written, a range running from its first number to its last either
// way ("7,3:1" gives 7, 3, 2, 1), as a server's COPYUID answer pairs its source and destination UIDs.
// False, with `out` unspecified, for text that is no plain set of UIDs ("*" or 0 in it) or names more than
// `most` of them.
bool listUids(std::string_view set, size_t most, std::vector<uint64_t>& out);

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
