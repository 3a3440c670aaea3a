/*
 * Sorts a mailbox's folders into sidebar groups, returning positions in the caller's vector, which
 * hold only while that vector is unchanged. A first pass over the roles collects the names already
 * shown, the inbox's direct children among them; a second pass skips those and sorts what it
 * keeps. Grouping goes by the full name, while sorting, leaf and depth go by the display name.
 */
#include "app/sidebar_folders.h"

#include <algorithm>
#include <set>

#include "core/text.h"

namespace kivo {

namespace {

// Delimiters become U+0001 before the names are compared, so a folder's subfolders sort right after it.
std::string moreKey(const Folder& f) {
    // With "/" left in, "a-b" would sort between "a" and "a/b", as "-" is below "/".
    std::string key = f.delim.empty() ? f.display : replaceAll(f.display, f.delim, "\x01");
    return lower(key);
}

}  // namespace

std::string_view folderLeaf(const Folder& folder) {
    std::string_view shown = folder.display;
    if (folder.delim.empty()) return shown;
    size_t last = shown.rfind(folder.delim);
    return last == std::string_view::npos ? shown : shown.substr(last + folder.delim.size());
}

int folderDepth(const Folder& folder) {
    // An empty delimiter would be found at the same position forever.
    if (folder.delim.empty()) return 0;
    int depth = 0;
    for (size_t at = folder.display.find(folder.delim); at != std::string::npos;
         at = folder.display.find(folder.delim, at + folder.delim.size()))
        ++depth;
    return depth;
}

SidebarFolders sidebarFolders(const std::vector<Folder>& folders,
                              const std::map<std::string, std::string>& roles) {
    SidebarFolders out;
    // Holds views into `roles` and `folders`, which both outlive it.
    std::set<std::string_view> shown;
    for (const SidebarRole& r : kSidebarRoles) {
        auto role = roles.find(r.role);
        if (role == roles.end()) continue;
        shown.insert(role->second);
        if (std::string_view(r.role) != "inbox") continue;
        const std::string& inbox = role->second;
        for (size_t i = 0; i < folders.size(); ++i) {
            const Folder& f = folders[i];
            if (f.noSelect() || f.delim.empty()) continue;
            const std::string prefix = inbox + f.delim;
            if (f.name.size() <= prefix.size() || f.name.compare(0, prefix.size(), prefix) != 0) continue;
            // With inbox "INBOX" and delimiter "/", "INBOX/Work" passes, while "INBOX/Work/Old"
            // has another delimiter after the prefix and is left for `more`.
            if (f.name.find(f.delim, prefix.size()) != std::string::npos) continue;
            out.inboxChildren.push_back(i);
            shown.insert(f.name);
        }
    }
    std::vector<std::pair<std::string, size_t>> keyed;
    for (size_t i = 0; i < folders.size(); ++i) {
        const Folder& f = folders[i];
        if (shown.count(f.name) || f.noSelect() || f.hasFlag("\\All") || iequals(f.name, "[Gmail]")) continue;
        keyed.emplace_back(moreKey(f), i);
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [key, i] : keyed) out.more.push_back(i);
    return out;
}

}  // namespace kivo
