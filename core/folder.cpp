#include "core/folder.h"

#include "core/text.h"

namespace kivo {

bool Folder::hasFlag(std::string_view flag) const {
    for (const auto& f : flags)
        if (iequals(f, flag)) return true;
    return false;
}

bool Folder::noSelect() const {
    return hasFlag("\\Noselect") || hasFlag("\\NonExistent");
}

bool folderBefore(const Folder& a, const Folder& b) {
    bool aInbox = iequals(a.name, "INBOX");
    bool bInbox = iequals(b.name, "INBOX");
    if (aInbox != bInbox) return aInbox;
    return lower(a.display) < lower(b.display);
}

}  // namespace kivo
