#pragma once
// One row of a message list: what the list shows of a message, as synchronised from the server and
// cached by the store.

#include <cstdint>
#include <string>
#include <vector>

#include "core/address.h"

namespace kivo {

struct MsgHead {
    uint64_t uid = 0;  // IMAP UID
    std::string subject;
    std::vector<Address> from;
    std::vector<Address> to;
    int64_t date = 0;  // Unix seconds
    int64_t size = 0;  // bytes
    bool seen = false;
    bool flagged = false;
    bool answered = false;
    bool draft = false;
    bool attach = false;  // the message has attachments
    std::string preview;  // a short text of the body
};

}  // namespace kivo
