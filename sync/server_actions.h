#pragma once
// What the mail sessions send the Kivo server: how long one attempt of a change may take, the words that
// name a change to the user when the server refuses it, and the one way a list of UIDs travels.

#include <cstdint>
#include <string>
#include <vector>

#include "core/json.h"

namespace kivo {

// Seconds one attempt of a change may take, first send and replay alike: 180 for "send_raw", 60 for
// every other action.
int opTimeoutSec(const std::string& action);

// What the user was doing, for "Couldn't <verb> made while offline: ...": "change a flag" for "flag",
// "send a message" for "send_raw", ..., "finish an action" for an action without words of its own.
std::string refusalVerb(const std::string& action);

// The UIDs as a JSON array of numbers, in list order: the value of "uids" in the server's actions.
Json uidsJson(const std::vector<uint64_t>& uids);

}  // namespace kivo
