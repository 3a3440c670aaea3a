#pragma once
// The search box's filter over the cached rows of a folder.

#include <string>
#include <string_view>

#include "core/msg_head.h"

namespace kivo {

// A query (as typed: not trimmed, not split into words) that a row matches when it occurs in the
// subject, else in a sender's name or address, else in a recipient's name or address. ASCII letters match
// either case; every other byte must match exactly. Linear in the row's texts and the query, however
// they are made.
class ListFilter {
public:
    explicit ListFilter(std::string_view query);
    bool matches(const MsgHead& row) const;

private:
    bool holds(std::string_view text) const;
    std::string query_;  // ASCII letters lower-cased
};

}  // namespace kivo
