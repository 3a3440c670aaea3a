#pragma once
// The program's start: one running copy per user, the data folder and the store, then either the main
// window with the program's only loop or, with "--reset-pin", the PIN reset.

#include <string>

namespace kivo {

// Whether the command line holds the switch anywhere, also inside a longer word.
bool hasSwitch(const std::string& commandLine, const std::string& name);

// Runs the program; returns its exit code: 0 after the loop, after the reset and for a copy that handed
// over to the running one; 1 when the database cannot be opened or the window cannot be made.
int kivoMain(const std::string& commandLine);

}  // namespace kivo
