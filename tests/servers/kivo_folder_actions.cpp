// The folder tree of a mailbox and its figures: listing, creating, renaming and deleting folders, the
// message counts of every folder, and (so far only in outline) folder synchronisation and listing.

#include "core/text.h"
#include "tests/servers/kivo_actions.h"

namespace kivo::test {

namespace {

// The folder and the folders below it.
bool isAtOrBelow(const std::string& name, const std::string& folder, const std::string& delim) {
    return name == folder || name.starts_with(folder + delim);
}

// The special-use flag a folder of that role is listed with.
const char* specialUse(const std::string& role) {
    if (role == "drafts") return "\\Drafts";
    if (role == "sent") return "\\Sent";
    if (role == "trash") return "\\Trash";
    if (role == "spam") return "\\Junk";
    return nullptr;
}

Json folders(KivoCall& call) {
    KivoMailbox& mailbox = call.mailbox();
    Json list = Json::array();
    Json roles = Json::object();
    for (const auto& [name, folder] : mailbox.folders) {
        Json entry = Json::object();
        entry.set("name", name);
        entry.set("display", name == "INBOX" ? "Inbox" : name.substr(name.rfind(mailbox.delim) + 1));
        entry.set("delim", mailbox.delim);
        Json flags = Json::array();
        if (const char* flag = specialUse(folder.role)) flags.push(flag);
        entry.set("flags", flags);
        entry.set("noselect", false);
        list.push(entry);
        if (!folder.role.empty()) roles.set(folder.role, name);
    }
    Json body = Json::object();
    body.set("folders", list);
    body.set("roles", roles);
    return body;
}

// The full name of a folder made or renamed to `name` below `prefix` (the parent and a delimiter, or
// nothing at the top); refused when the name is unusable or taken.
std::string newFolderName(KivoMailbox& mailbox, const std::string& prefix, const std::string& name) {
    if (name.empty() || name.find(mailbox.delim) != std::string::npos)
        throw KivoRefusal{400, "Bad folder name"};
    const std::string full = prefix + name;
    if (mailbox.folder(full)) throw KivoRefusal{409, "That folder exists already"};
    return full;
}

Json folderCreate(KivoCall& call) {
    KivoMailbox& mailbox = call.mailbox();
    const std::string name = trim(call.args.get("name").asString());
    const std::string parent = call.args.get("parent").asString();
    if (!parent.empty()) call.folder(mailbox, parent);
    const std::string full = newFolderName(mailbox, parent.empty() ? "" : parent + mailbox.delim, name);
    call.model.changed(mailbox, call.model.addFolder(mailbox, full));
    Json body = Json::object();
    body.set("folder", full);
    return body;
}

Json folderRename(KivoCall& call) {
    KivoMailbox& mailbox = call.mailbox();
    const std::string old = call.args.get("folder").asString();
    const std::string name = trim(call.args.get("name").asString());
    KivoFolder& folder = call.folder(mailbox, old);
    if (folder.role == "inbox") throw KivoRefusal{400, "The inbox can't be renamed"};
    const size_t cut = old.rfind(mailbox.delim);
    const std::string full =
        newFolderName(mailbox, cut == std::string::npos ? "" : old.substr(0, cut + 1), name);
    std::vector<std::string> moving;
    for (const auto& [each, unused] : mailbox.folders) {
        if (isAtOrBelow(each, old, mailbox.delim)) moving.push_back(each);
    }
    for (const std::string& each : moving) {
        auto node = mailbox.folders.extract(each);
        node.key() = full + each.substr(old.size());
        node.mapped().name = node.key();
        call.model.changed(mailbox, mailbox.folders.insert(std::move(node)).position->second);
    }
    Json body = Json::object();
    body.set("folder", full);
    return body;
}

Json folderDelete(KivoCall& call) {
    KivoMailbox& mailbox = call.mailbox();
    const std::string name = call.args.get("folder").asString();
    KivoFolder& folder = call.folder(mailbox, name);
    if (folder.role == "inbox") throw KivoRefusal{400, "The inbox can't be deleted"};
    std::erase_if(mailbox.folders,
                  [&](const auto& item) { return isAtOrBelow(item.first, name, mailbox.delim); });
    call.model.pushChange(mailbox.id, name);
    return Json::object();
}

// Messages and unseen of every folder of every mailbox, by remote id.
Json counts(KivoCall& call) {
    Json all = Json::object();
    for (const auto& [id, mailbox] : call.model.mailboxes) {
        Json folderCounts = Json::object();
        for (const auto& [name, folder] : mailbox.folders) {
            Json figures = Json::object();
            figures.set("messages", static_cast<uint64_t>(folder.messages.size()));
            figures.set("unseen", folder.unseen());
            folderCounts.set(name, figures);
        }
        Json entry = Json::object();
        entry.set("folders", folderCounts);
        all.set(std::to_string(id), entry);
    }
    Json body = Json::object();
    body.set("counts", all);
    return body;
}

// In outline: the folder's figures, no heads and no flags yet.
Json sync(KivoCall& call) {
    KivoMailbox& mailbox = call.mailbox();
    KivoFolder& folder = call.folder(mailbox, call.args.get("folder").asString("INBOX"));
    Json figures = Json::object();
    figures.set("messages", static_cast<uint64_t>(folder.messages.size()));
    figures.set("unseen", folder.unseen());
    Json body = Json::object();
    body.set("flags", Json::object());
    body.set("heads", Json::array());
    body.set("uv", folder.uidvalidity);
    body.set("uidnext", folder.uidnext);
    body.set("exists", static_cast<uint64_t>(folder.messages.size()));
    body.set("counts", figures);
    body.set("messages", static_cast<uint64_t>(folder.messages.size()));
    body.set("unseen", folder.unseen());
    body.set("more", false);
    body.set("reset", false);
    return body;
}

// In outline: no matches yet.
Json list(KivoCall&) {
    Json body = Json::object();
    body.set("total", 0);
    body.set("messages", Json::array());
    return body;
}

}  // namespace

void addFolderActions(KivoActions& actions) {
    actions.add("folders", folders);
    actions.add("folder_create", folderCreate);
    actions.add("folder_rename", folderRename);
    actions.add("folder_delete", folderDelete);
    actions.add("counts", counts);
    actions.add("sync", sync);
    actions.add("list", list);
}

}  // namespace kivo::test
