#pragma once
// A mailbox folder and its synchronisation counters, as the server last reported them and as the store
// caches them, and the one folder order used everywhere.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kivo {

struct Folder {
    std::string name;     // the server's name, as used in commands (modified UTF-7 for IMAP); the store's key
    std::string display;  // the full name decoded for showing
    std::string delim;    // hierarchy delimiter; empty when the server has none
    std::vector<std::string> flags;  // attributes as listed: "\Noselect", "\Sent", "\Junk", ...

    // One of `flags` equals `flag` ignoring ASCII case.
    bool hasFlag(std::string_view flag) const;
    // "\Noselect" or "\NonExistent".
    bool noSelect() const;
    // An aggregate folder whose messages also live in other folders (all mail, flagged, important):
    // walks over every folder skip it.
    bool isVirtual() const;
};

struct FolderState {
    uint64_t uidvalidity = 0;
    uint64_t uidnext = 0;
    uint64_t exists = 0;
    uint64_t messages = 0;
    uint64_t unseen = 0;
};

// The inbox (its name "INBOX" in any case) first, then by the ASCII lower-cased display name, bytewise.
bool folderBefore(const Folder& a, const Folder& b);

}  // namespace kivo
