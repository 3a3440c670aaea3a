#pragma once
// One completion of an address being typed into a To, Cc or Bcc field: an address from the address book
// or from stored mail, with the name to show beside it.

#include <cstdint>
#include <string>

namespace kivo {

struct Suggestion {
    std::string name;   // the contact's name, or the best display name seen in mail; may be empty
    std::string email;  // as first seen (a contact's spelling first), trimmed
    int32_t score = 0;  // 5000 for each contact entry of the address, plus how often mail showed it
    bool isContact = false;
};

}  // namespace kivo
