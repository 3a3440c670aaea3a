#pragma once
// Addresses on their way out: the recipients a person typed, and the check that keeps an address from
// changing the header or SMTP command it is written into.

#include <string>
#include <string_view>
#include <vector>

#include "core/address.h"

namespace kivo {

// Raises Error "Invalid address: " + the address when it holds CR, LF, NUL, "<", ">" or white space.
void checkAddress(std::string_view email);

// The typed text of a To, Cc or Bcc field (or of the people invited to an event) as addresses, in order.
// Raises Error "Invalid address: " + the address for an entry that is no address, and
// "Invalid address in: " + the text when an entry could not be read at all. Blank text gives no addresses.
std::vector<Address> parseRecipients(const std::string& text);

}  // namespace kivo
