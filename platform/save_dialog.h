#pragma once
// The system's "save as" dialog: asks where to write a file. Modal; the UI loop runs meanwhile, so posted
// closures may change what the window shows before it returns.

#include <functional>
#include <string>

#include "platform/window.h"

namespace kivo {

struct SaveDialogRequest {
    std::string suggestedName;     // prefilled file name (UTF-8)
    std::string filterName;        // e.g. "All files (*.*)"
    std::string pattern;           // e.g. "*.*"
    std::string defaultExtension;  // added when the chosen name has none ("" for none), without the dot
};

// The chosen path, or "" when the user cancelled (or there is no display). Asks before replacing a file.
std::string chooseSaveFile(WindowHandle owner, const SaveDialogRequest& request);

// Tests: answers every request instead of the dialog; an empty function brings the dialog back.
void setSaveFileChooser(std::function<std::string(const SaveDialogRequest&)> chooser);

}  // namespace kivo
