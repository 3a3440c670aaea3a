#pragma once
// The mail reference: the small JSON object by which a note names the message it was made from. A message
// of a mailbox on the Kivo server is named by the server's mailbox id ("acct", no "pc"), which every linked
// PC can reach; one of a mailbox of this PC by its local id ("acct") and this PC's number ("pc"), so that a
// synchronised note never opens another PC's mailbox that happens to have the same local id.
//
// Members are written in the byte order of their keys: acct, date, folder, from, msgid, pc, subject, uid, uv.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/address.h"

namespace kivo {

struct MailRef {
    int64_t acct = 0;  // the server's mailbox id (pc 0), or this PC's account id (pc non-zero)
    int64_t pc = 0;    // the number of the PC that made the note; 0 for a server mailbox
    std::string folder;
    uint64_t uid = 0;
    int64_t uv = 0;
    std::string msgid;
    std::string subject;
    std::string from;
    int64_t date = 0;
};

// Nothing for an empty text or one that is not a JSON object; missing members read as 0 or empty.
std::optional<MailRef> parseMailRef(const std::string& text);
// The compact JSON; "pc" is left out when it is 0.
std::string mailRefJson(const MailRef& ref);
// The first sender as "Name <address>", the bare address without a name; empty without a sender.
std::string mailRefSender(const std::vector<Address>& from);

}  // namespace kivo
