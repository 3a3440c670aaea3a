#pragma once
// The name of this computer, as the Kivo server lists the devices linked to it.

#include <string>

namespace kivo {

// The host name (at most 64 bytes), or "Desktop" when it cannot be read.
std::string computerName();

}  // namespace kivo
