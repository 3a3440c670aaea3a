#pragma once
// IMAP sequence sets of UIDs.

#include <cstdint>
#include <string>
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

}  // namespace kivo
