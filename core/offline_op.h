#pragma once
// One change to a server mailbox kept while the Kivo server cannot be reached, replayed oldest first.

#include <cstdint>
#include <string>

namespace kivo {

struct OfflineOp {
    int64_t id = 0;  // ascending ids are the queue order
    int64_t accountId = 0;
    std::string opId;    // sent with the action, so the server can tell a repeat
    std::string action;  // the server action's name
    std::string args;    // its arguments as JSON text
    int64_t created = 0;
    int32_t tries = 0;  // replays the server answered with a failure that kept the change
};

}  // namespace kivo
