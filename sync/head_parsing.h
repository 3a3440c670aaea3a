#pragma once
// Message-list rows from what the servers say of a message: IMAP FETCH items and the Kivo server's JSON.

#include <cstdint>
#include <string>

#include "core/json.h"
#include "core/msg_head.h"
#include "net/imap.h"

namespace kivo {

// The named item of one message's FETCH items, or an empty NIL when it is absent.
const ImapValue& fetchItem(const ImapItems& items, const std::string& name);

// A list row from one message's FETCH items (UID FLAGS INTERNALDATE RFC822.SIZE ENVELOPE BODYSTRUCTURE):
// the subject decoded, the date from the envelope or else from INTERNALDATE. Missing items give the
// row's defaults.
MsgHead parseFetchHead(uint64_t uid, const ImapItems& items);

// A list row from one message object of the Kivo server's replies; missing members give the defaults.
MsgHead headFromJson(const Json& message);

}  // namespace kivo
