#pragma once
// Opening an address in the desktop's default program for it (a web page in the browser), the way the
// desktop's own "open" does: through GIO, never through a shell, so nothing in the address is ever run as
// a command.

#include <functional>
#include <string>

namespace kivo {

// Hands the address to the default program for its scheme. False when none could be started (no
// program for the scheme, no desktop).
bool openUrl(const std::string& url);

// Tests: receives every address instead of the desktop; an empty function hands them to the desktop again.
void setUrlLauncher(std::function<bool(const std::string& url)> launcher);

}  // namespace kivo
