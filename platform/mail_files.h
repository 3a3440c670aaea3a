#pragma once
// Files written from received mail: attachments opened from a private temporary folder, and attachments
// and messages saved where the user chose. Mail is hostile, so every file is made without following a
// link at its name, readable by its owner alone and never executable, and is marked with where it came
// from where the file system keeps such marks.

#include <cstdint>
#include <string>
#include <string_view>

namespace kivo {

// The private folder for temporary copies of opened attachments (in the runtime folder, 0700, ours);
// made when missing. "" when there is none to be had.
std::string mailTempFolder();

// Creates the file or replaces its content, mode 0600, refusing a link or anything but a plain file at
// the path; true only when every byte was written. `originUrl`, when not empty, is recorded as the file's
// origin (the extended attribute user.xdg.origin.url; silently skipped where the file system has none).
bool writeFileBytes(const std::string& path, std::string_view bytes, const std::string& originUrl = {});

// The origin mark of a file, "" when it has none (tests and the sweep's callers).
std::string fileOrigin(const std::string& path);

// Deletes the plain files and links (never what they point to) in `folder` whose last change lies more
// than 24 hours before `now` (Unix seconds); a time in the future is kept, folders are not entered.
// Returns how many were deleted.
int cleanTempFiles(const std::string& folder, int64_t now);
// The temporary folder's path, not made when missing ("" when there is none); and the same sweep of the
// folder at that path at the current time, nothing unless it is a folder of ours. The sweep reads nothing
// else of the process, so a sweep on another thread is handed the path found on the starting one.
std::string mailTempFolderPath();
void cleanTempFiles(const std::string& folder);

// Types never handed to another program: executables, scripts, installers, launchers and the like, by
// lower-case extension with its dot (".exe", ".desktop") and by the type the desktop sees in the content.
bool isDangerousExtension(std::string_view extension);
bool hasDangerousContent(const std::string& path);

// The file's "file://" address, for opening it with the desktop's default program.
std::string fileUrl(const std::string& path);

}  // namespace kivo
