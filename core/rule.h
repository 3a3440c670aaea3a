#pragma once
// A mail rule of a mailbox this PC serves itself: look for a text in one part of an incoming inbox
// message, then move, mark read and/or flag it.

#include <cstdint>
#include <string>

namespace kivo {

struct Rule {
    int64_t id = 0;  // 0 = not stored yet
    int64_t accountId = 0;
    std::string field;   // "from", "to", "subject" or "body"
    std::string value;   // the text looked for
    std::string folder;  // target folder as the server names it; empty = no move
    bool markRead = false;
    bool flag = false;
    bool enabled = true;
    int32_t sort = 0;  // position in the check order
    int64_t hits = 0;  // messages the rule has acted on
};

}  // namespace kivo
