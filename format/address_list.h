#pragma once
// Address lists: header values and typed recipients to `Address` records, and one address back to text.

#include <string>
#include <string_view>
#include <vector>

#include "core/address.h"

namespace kivo {

// Lenient: never fails; pieces that are neither "name <email>" nor a bare address with "@" are dropped
// silently (callers compare counts to find them).
std::vector<Address> parseAddressList(std::string_view text);

// The sender of a received message (its From): as parseAddressList, but a bare word without "@" is the
// address, as local mail names its sender ("From: root (Cron Daemon)") and Python's email package reads it.
std::vector<Address> parseSender(std::string_view text);

// The short display text of one address, for attribution lines and joined recipient lines: the e-mail
// alone, "Name <email>", or "\"Name, quoted\" <email>". Display text, not a header.
std::string addressText(const Address& address);

}  // namespace kivo
