#pragma once
// The sidebar's record of one shown mailbox: a copy of the stored mailbox, its folders and roles with the
// sidebar's grouping and order of them, the counts the sidebar shows, and what its watcher last reported.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/sidebar_folders.h"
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
    SidebarFolders sidebar;                    // of folders and roles, worked out when they are set
    std::map<std::string, SidebarCounts> counts;
    std::string status = "down";  // "connecting", "idle", "poll" or "down"
    std::string statusError;
    bool collapsed = false;
    bool moreFolders = false;  // the "More folders" group is open

    // Sets the folders and roles, and sorts them for the sidebar once rather than at every paint.
    void setFolders(std::vector<Folder> listed, std::map<std::string, std::string> folderRoles) {
        folders = std::move(listed);
        roles = std::move(folderRoles);
        sidebar = sidebarFolders(folders, roles);
    }
};

}  // namespace kivo
