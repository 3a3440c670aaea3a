#pragma once
// Linking this PC to a Kivo server: from the address the user typed and their web PIN, find the server's
// base address (following its redirects only on the same host and never from https to http) and have it
// issue a device key for this PC. Nothing is stored or logged here: the link form stores the address and
// the sealed key (saveServerLink) once a first "bootstrap" with the new link has worked.

#include <string>

namespace kivo {

// The PIN is sent only over https unless the user confirmed the unencrypted address: the first attempt
// passes allowHttp false, and an http:// address then fails with status -2 and a question; the form passes
// true when Link is pressed again on the very same typed address.
inline constexpr int kUnconfirmedHttpStatus = -2;

// Returns the server's base address and puts the device key into `key`. Raises LinkError only (transient
// only when the server could not be reached); the PIN is never part of a message.
std::string linkServer(const std::string& address, const std::string& pin, const std::string& deviceName,
                       bool allowHttp, std::string& key);

}  // namespace kivo
