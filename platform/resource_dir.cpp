#include "platform/resource_dir.h"

#include <vector>

#include "platform/known_folders.h"

namespace kivo {

std::string findResourceDir(const std::string& programFolder, const std::string& buildFolder) {
    if (programFolder.empty()) return buildFolder;
    // Paths are joined as base + "/name": the root folder is the empty base.
    std::vector<std::string> bases{programFolder == "/" ? std::string() : programFolder};
    if (!bases[0].empty()) bases.push_back(bases[0].substr(0, bases[0].rfind('/')));
    for (const std::string& base : bases)
        for (const char* name : {"/resources", "/share/kivo"})
            if (isFolder(base + name)) return base + name;
    return buildFolder;
}

std::string resourceDir() {
    static const std::string folder = findResourceDir(programFolder(), KIVO_RESOURCE_DIR);
    return folder;
}

std::string resourcePath(const std::string& name) {
    return resourceDir() + "/" + name;
}

}  // namespace kivo
