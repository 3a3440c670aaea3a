#pragma once
// The folders the program keeps its files in, by their Linux names. Paths are without a trailing "/".

#include <string>

namespace kivo {

// The path names a folder, or a link to one.
bool isFolder(const std::string& path);

// The running program file, and its folder; empty when it cannot be found.
std::string programPath();
std::string programFolder();

// $XDG_DATA_HOME when it is an absolute path, else the home folder's ".local/share" ($HOME, or the home of
// the password database when HOME is not set); empty when there is no home folder.
std::string userDataHome();

// $XDG_CONFIG_HOME when it is an absolute path, else the home folder's ".config"; empty when there is no
// home folder.
std::string userConfigHome();

// Where the user keeps downloaded files, for the save dialog to start in: XDG_DOWNLOAD_DIR of
// user-dirs.dirs in userConfigHome() ("$HOME/..." or an absolute path), else the home folder's
// "Downloads", when that is a folder; otherwise the home folder itself ("" without one).
std::string userDownloadFolder();

// This user's private folder for runtime files (the single-instance lock, its socket, temporary copies):
// $XDG_RUNTIME_DIR when it is an absolute path of a folder we own that no one else may use, else
// /tmp/kivo-<uid>, made 0700 when missing and used only when it is a real folder we own. Empty when
// neither can be had.
std::string runtimeFolder();

// Makes the folder (one level) with mode 0700 when it is missing, then requires a real folder (not a
// link) that we own, and sets its mode to 0700. False, leaving anything foreign untouched, otherwise.
bool makePrivateFolder(const std::string& path);

}  // namespace kivo
