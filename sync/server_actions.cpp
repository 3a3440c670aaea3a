/*
 * Maps an action's name to its timeout and its wording, each with a fallback for names not listed,
 * and builds the JSON list of UIDs; nothing here keeps state.
 */
#include "sync/server_actions.h"

#include <string_view>

namespace kivo {

namespace {

struct ChangeWords {
    std::string_view action;
    std::string_view verb;
};

constexpr ChangeWords kVerbs[] = {
    {"flag", "change a flag"},      {"move", "move messages"},
    {"delete", "delete messages"},  {"send_raw", "send a message"},
    {"append_raw", "save a draft"}, {"mark_all_read", "mark a folder as read"},
    {"empty", "empty a folder"},
};

}  // namespace

int opTimeoutSec(const std::string& action) {
    return action == "send_raw" ? 180 : 60;
}

std::string refusalVerb(const std::string& action) {
    for (const ChangeWords& words : kVerbs) {
        if (words.action == action) return std::string(words.verb);
    }
    return "finish an action";
}

// An empty list still gives an array, so "uids" keeps its type.
Json uidsJson(const std::vector<uint64_t>& uids) {
    Json array = Json::array();
    for (uint64_t uid : uids) array.push(uid);
    return array;
}

}  // namespace kivo
