// The folder list, and creating, deleting and renaming folders.
#include "core/imap_utf7.h"
#include "core/text.h"
#include "net/imap.h"

namespace kivo {

std::vector<Folder> Imap::listFolders() {
    const ImapReply reply =
        command(hasCap("SPECIAL-USE") ? "LIST \"\" \"*\" RETURN (SPECIAL-USE)" : "LIST \"\" \"*\"", true);
    std::vector<Folder> folders;
    for (const std::string& line : reply.lines) {
        const ImapValue value = parseImapValue(line);
        const ImapValue& word = value.at(1);
        if (!word.isText() || !iequals(word.text, "LIST")) continue;
        Folder folder;
        folder.name = value.at(4).text;
        if (folder.name.empty()) continue;
        for (const ImapValue& flag : value.at(2).items) folder.flags.push_back(flag.text);
        folder.delim = value.at(3).text;
        folder.display = decodeImapUtf7(folder.name);
        folders.push_back(std::move(folder));
    }
    return folders;
}

void Imap::createFolder(const std::string& name) {
    command({{"CREATE ", false}, imapString(name)}, true);
    command({{"SUBSCRIBE ", false}, imapString(name)}, false);
}

// CLOSE expunges the folder's messages marked \Deleted, so it is sent only when exactly this folder is
// selected, never for another whose name merely begins the same way.
void Imap::deleteFolder(const std::string& name) {
    if (isSelected(name)) {
        command("CLOSE", false);
        selected.clear();
    }
    command({{"DELETE ", false}, imapString(name)}, true);
}

void Imap::renameFolder(const std::string& oldName, const std::string& newName) {
    if (isSelected(oldName)) {
        command("CLOSE", false);
        selected.clear();
    }
    command({{"RENAME ", false}, imapString(oldName), {" ", false}, imapString(newName)}, true);
    command({{"UNSUBSCRIBE ", false}, imapString(oldName)}, false);
    command({{"SUBSCRIBE ", false}, imapString(newName)}, false);
}

}  // namespace kivo
