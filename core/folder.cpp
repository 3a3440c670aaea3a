/*
 * Classifies a folder by its listed flags, with fixed names as a second test for aggregate ones,
 * and orders folders for showing.
 */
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

bool Folder::isVirtual() const {
    if (hasFlag("\\All") || hasFlag("\\Important") || hasFlag("\\Flagged")) return true;
    // Gmail's names, exactly as it writes them.
    return name == "[Gmail]/Starred" || name == "[Gmail]/All Mail" || name == "[Gmail]/Important" ||
           name == "[Google Mail]/All Mail";
}

bool folderBefore(const Folder& a, const Folder& b) {
    bool aInbox = iequals(a.name, "INBOX");
    bool bInbox = iequals(b.name, "INBOX");
    // When both or neither are the inbox, the display names decide, which keeps this a strict weak
    // ordering as sorting needs.
    if (aInbox != bInbox) return aInbox;
    return lower(a.display) < lower(b.display);
}

}  // namespace kivo
