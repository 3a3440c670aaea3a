// A mailbox's folder list in the store, its folder roles, and making, renaming and deleting folders, over
// IMAP or through the Kivo server.

#include <algorithm>

#include "core/error.h"
#include "core/imap_utf7.h"
#include "core/text.h"
#include "net/imap.h"
#include "store/store.h"
#include "sync/folder_names.h"
#include "sync/session.h"

namespace kivo {

namespace {

constexpr int kFoldersCallSec = 40;

// The names a missing role folder is made with.
const std::map<std::string, std::string>& defaultFolderNames() {
    // Built on first use and then shared. A role outside these four can't be made: specialFolder
    // raises for it.
    static const std::map<std::string, std::string> names = {
        {"sent", "Sent"}, {"drafts", "Drafts"}, {"trash", "Trash"}, {"spam", "Junk"}};
    return names;
}

// A folder of the list whose name equals `name` ignoring ASCII case.
bool nameTaken(const std::vector<Folder>& folders, const std::string& name) {
    // Both sides are whole stored names, path and encoding included: "work" clashes with "Work"
    // but not with "Archive/Work".
    return std::any_of(folders.begin(), folders.end(),
                       [&](const Folder& folder) { return iequals(folder.name, name); });
}

Folder folderFromJson(const Json& entry) {
    Folder folder;
    folder.name = entry.get("name").asString();
    // An entry without a display name shows its raw name.
    folder.display = entry.get("display").asString(folder.name);
    folder.delim = entry.get("delim").asString();
    for (const Json& flag : entry.get("flags").items()) {
        if (flag.kind == Json::Kind::String) folder.flags.push_back(flag.asString());
    }
    // The separate boolean is folded into the flags, once, so that later code has one place to
    // ask.
    if (entry.get("noselect").asBool(false) && !folder.hasFlag("\\Noselect"))
        folder.flags.push_back("\\Noselect");
    return folder;
}

}  // namespace

// Both branches save the list first and return what the store then holds, not the reply itself.
std::vector<Folder> Session::refreshFolders() {
    if (account.kind == "server") return refreshServerFolders();
    store.saveFolders(account.id, imap().listFolders());
    return store.folders(account.id);
}

std::vector<Folder> Session::refreshServerFolders() {
    Json args = Json::object();
    args.set("refresh", false);
    const Json reply = serverCall("folders", args, kFoldersCallSec);

    std::vector<Folder> folders;
    for (const Json& entry : reply.get("folders").items()) {
        Folder folder = folderFromJson(entry);
        // A nameless entry is dropped here, since folderFromJson turns a missing name into an
        // empty one.
        if (!folder.name.empty()) folders.push_back(std::move(folder));
    }
    store.saveFolders(account.id, folders);

    std::map<std::string, std::string> roles;
    // A role whose value is null, another kind or an empty string is left out, so a lookup in the
    // map finds either a usable folder name or nothing.
    for (const auto& [role, folder] : reply.get("roles").members()) {
        if (folder.kind == Json::Kind::String && !folder.asString().empty()) roles[role] = folder.asString();
    }
    // The account is read again after the call: if its row is gone, the roles are neither stored
    // nor taken over. Otherwise the session's copy is replaced even when the stored roles already
    // match, because that copy may be older; the move must come after the comparison and the
    // write.
    if (std::optional<Account> stored = store.account(account.id)) {
        if (stored->roles != roles) store.setAccountRoles(account.id, roles);
        account.roles = std::move(roles);
    }
    return store.folders(account.id);
}

std::map<std::string, std::string> Session::folderRoles() {
    // An empty list is taken as one not fetched yet. On a server mailbox the refresh also updates
    // account.roles, so it has to run before the account is handed to the store below.
    if (store.folders(account.id).empty()) refreshFolders();
    return store.folderRoles(account);
}

// Looks the role up and, on an IMAP mailbox only, makes the folder when no role matches. A server
// mailbox raises instead.
std::string Session::specialFolder(const std::string& role) {
    const std::map<std::string, std::string> roles = folderRoles();
    if (auto found = roles.find(role); found != roles.end()) return found->second;
    const auto& defaults = defaultFolderNames();
    const auto name = defaults.find(role);
    if (name == defaults.end()) throw Error("No " + role + " folder");
    if (account.kind == "server") throw Error("The server has no " + role + " folder for this mailbox");
    // At the top level as a new folder of the user's would be: below INBOX on a server that keeps every
    // folder there (it refuses any other name).
    const std::vector<Folder> folders = store.folders(account.id);
    // With every other folder below INBOX and "." as delimiter, "spam" gives "INBOX.Junk";
    // otherwise just "Junk". The default names are plain ASCII, so they skip the encoding that
    // createFolder applies.
    const std::string full = topLevelPrefix(folders, folderDelimiter(folders, "INBOX")) + name->second;
    imap().createFolder(full);
    refreshFolders();
    return full;
}

std::string Session::createFolder(const std::string& parent, const std::string& name) {
    const std::string trimmed = trim(name);
    if (account.kind == "server") {
        Json args = Json::object();
        args.set("name", trimmed);
        args.set("parent", parent);
        const Json reply = serverOp("folder_create", args, false);
        refreshServerFolders();
        // The full name is the server's choice: on this branch neither the prefix nor the encoding
        // is worked out here.
        return reply.get("folder").asString();
    }
    const std::vector<Folder> folders = store.folders(account.id);
    // A top-level folder has no parent to ask, so INBOX's delimiter stands in.
    const std::string delim = folderDelimiter(folders, parent.empty() ? "INBOX" : parent);
    if (!parent.empty() && delim.empty()) throw Error("This server doesn't keep folders inside folders");
    checkFolderName(name, delim);
    const std::string prefix = parent.empty() ? topLevelPrefix(folders, delim) : parent + delim;
    const std::string full = prefix + encodeImapUtf7(trimmed);
    if (nameTaken(folders, full)) throw Error("There's already a folder called " + trimmed);
    imap().createFolder(full);
    refreshFolders();
    return full;
}

std::string Session::renameFolder(const std::string& oldName, const std::string& name) {
    if (iequals(oldName, "INBOX")) throw Error("The inbox can't be renamed");
    const std::string trimmed = trim(name);
    if (account.kind == "server") {
        Json args = Json::object();
        args.set("folder", oldName);
        args.set("name", trimmed);
        const Json reply = serverOp("folder_rename", args, false);
        const std::string full = reply.get("folder").asString(oldName);
        // Looked up before the store renames anything, while oldName still has its own row in the
        // list.
        const std::string delim = folderDelimiter(store.folders(account.id), oldName);
        store.renameFolder(account.id, oldName, full, delim);
        refreshServerFolders();
        return full;
    }
    const std::vector<Folder> folders = store.folders(account.id);
    const std::string delim = folderDelimiter(folders, oldName);
    checkFolderName(name, delim);
    // Only the last part of the path changes, so a rename never moves a folder: "Work/Old" with
    // "/" cuts at 4, keeps "Work/" and gives "Work/New". Without a delimiter, or with none in the
    // name, the kept part is empty.
    const size_t cut = delim.empty() ? std::string::npos : oldName.rfind(delim);
    const std::string parentPart =
        cut == std::string::npos ? std::string() : oldName.substr(0, cut + delim.size());
    const std::string full = parentPart + encodeImapUtf7(trimmed);
    // Must come before the nameTaken check, which would find the folder itself.
    if (full == oldName) return oldName;
    if (nameTaken(folders, full)) throw Error("There's already a folder called " + trimmed);
    // The server goes first: if it raises, the store still holds the old name.
    imap().renameFolder(oldName, full);
    store.renameFolder(account.id, oldName, full, delim);
    refreshFolders();
    return full;
}

void Session::deleteFolder(const std::string& name) {
    if (iequals(name, "INBOX")) throw Error("The inbox can't be deleted");
    // List and delimiter are read before anything is deleted; both branches use this copy to find
    // the folders below.
    const std::vector<Folder> folders = store.folders(account.id);
    const std::string delim = folderDelimiter(folders, name);
    if (account.kind == "server") {
        Json args = Json::object();
        args.set("folder", name);
        serverOp("folder_delete", args, false);
        for (const Folder& folder : folders) {
            if (isAtOrBelow(folder.name, name, delim)) store.deleteFolder(account.id, folder.name);
        }
        refreshServerFolders();
        return;
    }
    std::vector<std::string> doomed;
    for (const Folder& folder : folders) {
        // The folder itself is left out here and added last, after the sort. Deleting "Work" gives
        // "Work/Old/2020", "Work/Old", "Work"; "Workshop" doesn't match, as the delimiter must
        // follow the name.
        if (folder.name != name && isAtOrBelow(folder.name, name, delim)) doomed.push_back(folder.name);
    }
    // Children before their parents.
    std::stable_sort(doomed.begin(), doomed.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    doomed.push_back(name);
    Imap& client = imap();
    for (const std::string& folder : doomed) {
        client.deleteFolder(folder);
        // Each folder leaves the store right after the server deleted it, so a failure partway
        // keeps the rows of those not yet deleted.
        store.deleteFolder(account.id, folder);
    }
    // Reached only once every deletion went through; an earlier failure leaves the rules as they
    // were.
    store.detachRulesFromFolder(account.id, name, delim);
    refreshFolders();
}

}  // namespace kivo
