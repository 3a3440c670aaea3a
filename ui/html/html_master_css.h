#pragma once
// The master style sheet of every HTML document the view shows: the user-agent defaults (litehtml ships
// none) followed by the program's own rules. Everything a mail's own styles say overrides it.

#include <string>

namespace kivo {

// Built on first use and kept for the life of the process. UI thread.
const std::string& htmlMasterCss();
// The program's own rules alone (the last part of the master style sheet).
std::string htmlProgramCss();

}  // namespace kivo
