#pragma once
// The sidebar's record of one shown mailbox: a copy of the stored mailbox, its folders and roles, the
// counts the sidebar shows, and what its watcher last reported.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/account.h"
#include "core/folder.h"

namespace kivo {

struct SidebarCounts {
    int64_t messages = 0;
    int64_t unseen = 0;
};

struct AccountEntry {
    Account account;
    std::vector<Folder> folders;               // in the store's order; empty until listed once
    std::map<std::string, std::string> roles;  // role -> folder name
    std::map<std::string, SidebarCounts> counts;
    std::string status = "down";  // "connecting", "idle", "poll" or "down"
    std::string statusError;
    bool collapsed = false;
    bool moreFolders = false;  // the "More folders" group is open
};

}  // namespace kivo
