/*
 * Packs sign-in credentials into base64 SASL messages.
 */
#include "net/sasl.h"

#include "core/base64.h"

namespace kivo {

std::string saslPlain(const std::string& user, const std::string& password) {
    std::string message;
    message.reserve(user.size() + password.size() + 2);
    message += '\0';
    message += user;
    message += '\0';
    message += password;
    return base64Encode(message);
}

std::string saslXoauth2(const std::string& user, const std::string& token) {
    // The literal breaks after \x01 because a hex escape takes in every hex digit that follows,
    // and "a" is one.
    return base64Encode("user=" + user + "\x01" + "auth=Bearer " + token + "\x01\x01");
}

}  // namespace kivo
