#pragma once
// What a mailbox's watcher reports: one record per happening, handed to its owner's callback on the
// watcher's thread. A plain value: the owner copies it to wherever it is shown.

#include <cstdint>
#include <string>
#include <vector>

#include "core/msg_head.h"

namespace kivo {

struct WatchEvent {
    enum Kind : int {
        connected = 0,      // a connection cycle is up (after its first INBOX synchronisation)
        failed = 1,         // a cycle failed: text = the error, count = seconds until the next attempt
        newMail = 2,        // folder "INBOX": heads = the new rows still in it, highest UID first;
                            // text = why INBOX was looked at ("reconnect", "push" or "check")
        folderChanged = 3,  // folder = the folder whose rows or counters changed; empty: all counters
        rulesSorted = 4,    // rules acted on new mail: count = messages, text = "2 -> Archive, 1 -> News"
        warning = 6,   // text = something the user should know (a refused offline change, a failing rule)
        unlinked = 7,  // the Kivo server no longer knows this PC: text = the error; no retry until woken
    };

    int kind = connected;
    int64_t account = 0;  // the watcher's account id, set on every event
    std::string folder;
    std::vector<MsgHead> heads;
    std::string text;
    int count = 0;
};

}  // namespace kivo
