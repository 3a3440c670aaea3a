#pragma once
// The system's "open" dialog (GTK's native file chooser): asks for existing files to read. Modal; the UI
// loop runs meanwhile, so posted closures may change what the window shows before it returns.

#include <functional>
#include <string>
#include <vector>

#include "platform/file_filter.h"
#include "platform/window.h"

namespace kivo {

struct OpenDialogRequest {
    std::string title;       // e.g. "Attach files"
    std::string filterName;  // e.g. "All files"; empty for no filter
    std::string pattern;     // e.g. "*"
    bool multiple = false;   // several files may be chosen
    // File types to choose from, the first one preset; when given they replace filterName and pattern.
    std::vector<FileFilter> filters;
};

// The chosen files' full paths in the order the dialog gives them; empty when the user cancelled (or there
// is no display).
std::vector<std::string> chooseOpenFiles(WindowHandle owner, const OpenDialogRequest& request);

// Tests: answers every request instead of the dialog; an empty function brings the dialog back.
void setOpenFileChooser(std::function<std::vector<std::string>(const OpenDialogRequest&)> chooser);

}  // namespace kivo
