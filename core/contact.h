#pragma once
// One address-book entry as stored in table `contacts` (the row's dirty mark is not part of it).

#include <cstdint>
#include <string>

namespace kivo {

struct Contact {
    int64_t id = 0;           // row id; 0 = not stored yet
    std::string name;         // display name
    std::string email;        // primary address
    std::string otherEmails;  // further addresses in one text, separated by "," or ";"
    std::string phone;
    std::string company;
    std::string notes;
    std::string uid;       // sync identity; empty until the store gives one
    int64_t updated = 0;   // Unix seconds of the last change
    bool deleted = false;  // tombstone kept for synchronisation
};

}  // namespace kivo
