#pragma once
// What the main window asks before it deletes or empties a folder.

#include <cstdint>
#include <string>

namespace kivo {

// Names the folder (and its subfolders when it has any), how many stored messages go with it and how many
// rules move mail into it.
std::string deleteFolderQuestion(const std::string& label, bool hasSubfolders, int64_t messages,
                                 int64_t rules);

// Names how many stored messages go ("everything" when none is counted).
std::string emptyFolderQuestion(const std::string& label, int64_t messages);

}  // namespace kivo
