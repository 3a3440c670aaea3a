#pragma once
// The stored form of the main window's layout: "ui_widths" (the sidebar width, then each folder's list
// width) and "ui_pane" (each folder's reading-pane choice). A folder key is the mailbox id, "|" and the
// folder name; in the stored text ";", "=" and "%" of a key are written as %3B, %3D and %25, since folder
// names from servers may hold them.

#include <cstdint>
#include <map>
#include <string>

namespace kivo {

inline constexpr float kDefaultSidebarWidth = 264;
inline constexpr float kDefaultListWidth = 400;

std::string folderKey(int64_t accountId, const std::string& folder);

// "ui_widths": a first field that is not a whole decimal number leaves the sidebar at 264; a folder's width
// that is not one gives 400; a later entry of a key replaces an earlier one.
void readWidths(const std::string& value, float& sidebarWidth, std::map<std::string, float>& listWidths);
std::string writeWidths(float sidebarWidth, const std::map<std::string, float>& listWidths);

// "ui_pane": "1" shows the pane, anything else hides it.
void readPanes(const std::string& value, std::map<std::string, bool>& paneByFolder);
std::string writePanes(const std::map<std::string, bool>& paneByFolder);

}  // namespace kivo
