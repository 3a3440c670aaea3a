#pragma once
// The system's "save as" dialog: asks where to write a file. Modal; the UI loop runs meanwhile, so posted
// closures may change what the window shows before it returns.

#include <functional>
#include <string>
#include <vector>

#include "platform/file_filter.h"
#include "platform/window.h"

namespace kivo {

struct SaveDialogRequest {
    std::string suggestedName;       // prefilled file name (UTF-8)
    std::string filterName;          // e.g. "All files (*.*)"
    std::string pattern;             // e.g. "*.*"
    std::string defaultExtension{};  // added when the chosen name has none ("" for none), without the dot
    std::string title = "Save";
    // File types to choose from, the first one preset; when given they replace filterName and pattern, and
    // a name without an extension gets the chosen type's.
    std::vector<FileFilter> filters{};
    std::string folder{};  // where the dialog starts; "" for the user's downloads (userDownloadFolder)
};

// The chosen path ("" when the user cancelled, or there is no display) and the position of the file type
// chosen in `filters` (0 without filters).
struct SaveDialogAnswer {
    SaveDialogAnswer(std::string chosen = {}, int type = 0) : path(std::move(chosen)), filter(type) {}
    std::string path;
    int filter = 0;
};

// The chosen path, or "" when the user cancelled (or there is no display). Asks before replacing a file.
std::string chooseSaveFile(WindowHandle owner, const SaveDialogRequest& request);
// The same with the file type chosen.
SaveDialogAnswer chooseSaveFileAndType(WindowHandle owner, const SaveDialogRequest& request);

// Tests: answers every request (its folder filled in) instead of the dialog; an empty function brings the
// dialog back.
void setSaveFileChooser(std::function<SaveDialogAnswer(const SaveDialogRequest&)> chooser);

}  // namespace kivo
