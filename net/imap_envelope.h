#pragma once
// The address fields of an IMAP ENVELOPE.

#include <vector>

#include "core/address.h"
#include "net/imap_values.h"

namespace kivo {

// The addresses of one address field of an ENVELOPE (from, sender, reply-to, to, cc or bcc); empty for
// NIL. Display names are decoded to UTF-8. A group's start marker becomes an address whose e-mail is the
// group name; its end marker is dropped.
std::vector<Address> envelopeAddresses(const ImapValue& field);

}  // namespace kivo
