#pragma once
// The one or two capitals of an avatar badge.

#include <string>

#include "core/address.h"

namespace kivo {

// From the display name, or from the address when the name is empty: the first letter or digit of the
// first two words (words start after a space, full stop, underscore or hyphen; "@" ends the scan), in
// capitals; "?" when there is none.
std::u16string initials(const Address& address);

}  // namespace kivo
