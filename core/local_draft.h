#pragma once
// A message kept on this PC because the Kivo server refused to take it (a send or a save made while
// offline): its raw source and why it was kept, so the user can open it again as a draft and nothing
// written is lost.

#include <cstdint>
#include <string>

namespace kivo {

struct LocalDraft {
    int64_t id = 0;
    int64_t accountId = 0;
    std::string raw;      // the whole message as it would have gone to the server
    std::string reason;   // the sentence the user was told
    int64_t created = 0;  // Unix seconds
};

}  // namespace kivo
