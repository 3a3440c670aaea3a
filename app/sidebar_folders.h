#pragma once
// Which folders of a mailbox the sidebar lists, in which group and order: the role folders, the inbox's
// direct subfolders right after the inbox, and every other selectable folder under "More folders".

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/folder.h"

namespace kivo {

struct SidebarRole {
    const char* role;
    const char16_t* label;
    const char* icon;
    bool boldWhenUnread;
};

// The role rows, in the order the sidebar lists them.
inline constexpr SidebarRole kSidebarRoles[] = {
    {"inbox", u"Inbox", "inbox", true},  {"sent", u"Sent", "send", false},
    {"spam", u"Spam", "spam", true},     {"drafts", u"Drafts", "draft", false},
    {"trash", u"Trash", "trash", false},
};

// Positions in a mailbox's folders.
struct SidebarFolders {
    std::vector<size_t> inboxChildren;  // in stored order
    std::vector<size_t> more;           // sorted so each folder's subfolders follow it
};

// Of a mailbox's folders (in the store's order) and its roles (role -> folder name).
SidebarFolders sidebarFolders(const std::vector<Folder>& folders,
                              const std::map<std::string, std::string>& roles);

// The part of the display name after its last delimiter (all of it without one).
std::string_view folderLeaf(const Folder& folder);
// How many times the delimiter occurs in the display name (0 without one).
int folderDepth(const Folder& folder);

}  // namespace kivo
