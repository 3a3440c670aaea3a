#pragma once
// A note as stored. Trashed notes keep their row (trashed = when); notes deleted for good while this PC
// is linked stay as blank purged tombstones until the server has them.

#include <cstdint>
#include <string>

namespace kivo {

struct Note {
    int64_t id = 0;   // 0 = not stored yet
    std::string uid;  // sync identity, unique in the table
    std::string title;
    std::string body;
    std::string mail;  // the message the note was made from, as the notes view gives it
    int64_t created = 0;
    int64_t updated = 0;
    int64_t trashed = 0;  // Unix seconds when moved to the trash; 0 when not in the trash
    bool purged = false;
};

}  // namespace kivo
