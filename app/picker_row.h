#pragma once
// One mailbox of the linked Kivo server as the server mailbox picker lists it: what the server says of
// it, whether this PC is to use it, and this PC's mailboxes it concerns.

#include <cstdint>
#include <string>

namespace kivo {

struct PickerRow {
    int64_t id = 0;  // the server's mailbox id
    std::string label;
    std::string email;
    std::string displayName;
    std::string color = "#ff3b2b";
    std::string signature;
    bool ticked = true;
    int64_t localId = 0;          // this PC's own mailbox of the same address (ASCII case ignored); 0 none
    int64_t serverAccountId = 0;  // this PC's server mailbox for this row already; 0 none
};

}  // namespace kivo
