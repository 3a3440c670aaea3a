#pragma once
// Where the program keeps its database: the folder "data" beside the program file when it is a portable
// installation's (a real folder of this user's that no one else may write), otherwise the user's data
// folder "Kivo". The folder is private (mode 0700).

#include <string>

namespace kivo {

// The data folder, made when missing and restricted to this user. Raises Error when there is no place
// for it (no home folder).
std::string dataDir();

// The portable folder inside `programFolder`, or the empty text when there is none Kivo may use.
std::string portableDataDir(const std::string& programFolder);

}  // namespace kivo
