#pragma once
// The initial responses of the SASL mechanisms Kivo signs in with, base64-encoded, as IMAP AUTHENTICATE
// and SMTP AUTH send them.

#include <string>

namespace kivo {

// PLAIN: no authorisation identity, then the user and the password, each after a NUL.
std::string saslPlain(const std::string& user, const std::string& password);

// XOAUTH2: "user=", the user, "auth=Bearer " and the access token, with the mechanism's ^A separators.
std::string saslXoauth2(const std::string& user, const std::string& token);

}  // namespace kivo
