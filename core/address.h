#pragma once
// A display name and an e-mail address: every address list of the program is a list of these.

#include <string>

namespace kivo {

struct Address {
    std::string name;   // decoded display name, trimmed; may be empty
    std::string email;  // as written, trimmed of white space; not lower-cased, not validated

    bool operator==(const Address&) const = default;
};

}  // namespace kivo
