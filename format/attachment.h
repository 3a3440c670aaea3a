#pragma once
// An attachment of a received message, as the reader lists it: the part's path and what is shown of it.
// Its bytes are read from the message when wanted.

#include <cstdint>
#include <string>

namespace kivo {

struct Attachment {
    std::string path;         // the MIME part path
    std::string name;         // the file name (UTF-8), made up from the type when the part names none
    std::string contentType;  // lower case
    uint64_t size = 0;        // estimated decoded size in bytes

    bool operator==(const Attachment&) const = default;
};

}  // namespace kivo
