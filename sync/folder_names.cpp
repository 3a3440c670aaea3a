#include "sync/folder_names.h"

#include <algorithm>
#include <string>

#include "core/error.h"
#include "core/text.h"
#include "core/utf8.h"

namespace kivo {

namespace {

// A control character (C0, DEL, or C1 in its UTF-8 form): a server keeps it in the name, but the name comes
// back unreadable, since a shown name never holds one.
bool holdsControl(std::string_view name) {
    const std::u32string points = codePointsOf(name);
    return std::any_of(points.begin(), points.end(), isControlChar);
}

}  // namespace

std::string folderDelimiter(const std::vector<Folder>& folders, const std::string& name) {
    for (const Folder& folder : folders) {
        if (folder.name == name && !folder.delim.empty()) return folder.delim;
    }
    for (const Folder& folder : folders) {
        if (!folder.delim.empty()) return folder.delim;
    }
    // A server that names no delimiter (NIL) keeps its folders flat: "Work/Old" is no child of "Work".
    return "";
}

void checkFolderName(const std::string& name, const std::string& delim) {
    const std::string trimmed = trim(name);
    if (trimmed.empty()) throw Error("Give the folder a name");
    if (!delim.empty() && trimmed.find(delim) != std::string::npos)
        throw Error("A folder name can't contain \"" + delim + "\"");
    if (trimmed.find_first_of("*%\r\n\"") != std::string::npos)
        throw Error("A folder name can't contain * % or quotes");
    if (holdsControl(trimmed)) throw Error("A folder name can't contain tabs or other control characters");
}

std::string topLevelPrefix(const std::vector<Folder>& folders, const std::string& delim) {
    if (delim.empty()) return "";
    const std::string inbox = "INBOX" + delim;
    size_t below = 0;
    size_t elsewhere = 0;
    for (const Folder& folder : folders) {
        if (iequals(folder.name, "INBOX")) continue;
        if (istartsWith(folder.name, inbox)) {
            ++below;
        } else {
            ++elsewhere;
        }
    }
    return below > 0 && elsewhere == 0 ? inbox : std::string();
}

bool isAtOrBelow(const std::string& name, const std::string& folder, const std::string& delim) {
    if (name == folder) return true;
    return !delim.empty() && name.size() >= folder.size() + delim.size() && name.starts_with(folder) &&
           name.compare(folder.size(), delim.size(), delim) == 0;
}

}  // namespace kivo
