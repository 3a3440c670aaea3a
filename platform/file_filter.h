#pragma once
// One file type offered by the open and save dialogs: its name as shown and its patterns ("*.vcf").

#include <string>
#include <vector>

namespace kivo {

struct FileFilter {
    std::string name;  // e.g. "vCard (*.vcf)"
    std::vector<std::string> patterns;
};

}  // namespace kivo
