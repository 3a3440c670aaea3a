#pragma once
// Where the program's resources (its built-in fonts and pictures) are: beside the program file, so that a
// copied, moved or installed program finds its own, else where the build took them from.

#include <string>

namespace kivo {

// The resources folder of this program, found once per process (findResourceDir for the program's
// folder and the build's resources folder).
std::string resourceDir();

// A file in that folder, by its path there ("logo.png", "fonts/DMSans_400Regular.ttf").
std::string resourcePath(const std::string& name);

// The first folder of these that exists, for a program in `programFolder`: "resources" and "share/kivo"
// beside the program, then the same one level up (an installed bin/kivo finds ../share/kivo); else
// `buildFolder`. A folder found is the program's even when files are missing from it, so what is missing
// is told rather than taken from somewhere else.
std::string findResourceDir(const std::string& programFolder, const std::string& buildFolder);

}  // namespace kivo
