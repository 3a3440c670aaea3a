// The folder tree of a mailbox and its figures: listing, creating, renaming and deleting folders, the
// message counts of every folder, folder synchronisation and listing a folder's messages.

#include <algorithm>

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

// "messages" and "unseen" of a folder.
Json figures(const KivoFolder& folder) {
    Json out = Json::object();
    out.set("messages", static_cast<uint64_t>(folder.messages.size()));
    out.set("unseen", folder.unseen());
    return out;
}

// Messages and unseen of every folder of every mailbox, by remote id.
Json counts(KivoCall& call) {
    Json all = Json::object();
    for (const auto& [id, mailbox] : call.model.mailboxes) {
        Json folderCounts = Json::object();
        for (const auto& [name, folder] : mailbox.folders) folderCounts.set(name, figures(folder));
        Json entry = Json::object();
        entry.set("folders", folderCounts);
        all.set(std::to_string(id), entry);
    }
    Json body = Json::object();
    body.set("counts", all);
    return body;
}

// A UID set as clients write it ("1:5,9"), as ranges; items that don't read are skipped.
using UidRanges = std::vector<std::pair<uint64_t, uint64_t>>;

UidRanges uidRanges(const std::string& set) {
    UidRanges ranges;
    for (const std::string& item : split(set, ',')) {
        const size_t colon = item.find(':');
        uint64_t first = 0;
        uint64_t last = 0;
        if (!parseUint(item.substr(0, colon), first)) continue;
        if (colon == std::string::npos) {
            last = first;
        } else if (!parseUint(item.substr(colon + 1), last)) {
            continue;
        }
        ranges.emplace_back(std::min(first, last), std::max(first, last));
    }
    // Sorted and merged, so that one range at most can hold a UID.
    std::sort(ranges.begin(), ranges.end());
    UidRanges merged;
    for (const auto& range : ranges) {
        if (!merged.empty() && range.first <= merged.back().second) {
            merged.back().second = std::max(merged.back().second, range.second);
        } else {
            merged.push_back(range);
        }
    }
    return merged;
}

bool inRanges(const UidRanges& ranges, uint64_t uid) {
    auto after = std::upper_bound(ranges.begin(), ranges.end(), uid,
                                  [](uint64_t value, const auto& range) { return value < range.first; });
    return after != ranges.begin() && uid <= std::prev(after)->second;
}

// The flag bits of the folder's messages in the ranges, by decimal UID; missing messages are left out.
Json flagsOf(const KivoFolder& folder, const UidRanges& ranges) {
    Json flags = Json::object();
    for (const auto& [first, last] : ranges) {
        for (auto it = folder.messages.lower_bound(first); it != folder.messages.end() && it->first <= last;
             ++it)
            flags.set(std::to_string(it->first), static_cast<uint64_t>(it->second.flags));
    }
    return flags;
}

// Brings a client's copy of a folder up to date. The quick form ("quick": true) answers only while the
// client's UIDVALIDITY holds: the flags of its "recent" UIDs and the messages above its "last"; the full
// form the flags of everything it "has" (unless "skipflags") and the messages of the last "days" it lacks,
// newest first, a page at a time ("more"). A client whose UIDVALIDITY is stale gets "reset".
Json sync(KivoCall& call) {
    KivoMailbox& mailbox = call.mailbox();
    KivoFolder& folder = call.folder(mailbox, call.args.get("folder").asString());
    const uint64_t uv = static_cast<uint64_t>(call.args.get("uv").asInt(0));
    const int64_t days = call.args.get("days").asInt(0);
    const int64_t since = days > 0 ? unixNow() - days * 86400 : 0;
    UidRanges have = uidRanges(call.args.get("have").asString());
    Json body = Json::object();
    const bool quick = call.args.get("quick").asBool(false);
    uint64_t after = 0;
    if (quick) {
        if (!call.model.quickSync || uv != folder.uidvalidity) {
            body.set("quick", false);
            return body;
        }
        body.set("quick", true);
        body.set("flags", flagsOf(folder, uidRanges(call.args.get("recent").asString())));
        after = static_cast<uint64_t>(call.args.get("last").asInt(0));
    } else {
        const bool reset = uv != 0 && uv != folder.uidvalidity;
        if (reset) have.clear();
        body.set("reset", reset);
        if (!call.args.get("skipflags").asBool(false)) body.set("flags", flagsOf(folder, have));
        body.set("uv", folder.uidvalidity);
    }
    Json heads = Json::array();
    bool more = false;
    for (auto it = folder.messages.rbegin(); it != folder.messages.rend() && it->first > after; ++it) {
        const KivoMessage& message = it->second;
        if (message.date < since || inRanges(have, message.uid)) continue;
        if (heads.size() == call.model.syncPage) {
            more = true;
            break;
        }
        heads.push(message.head());
    }
    body.set("heads", heads);
    body.set("more", more);
    body.set("uidnext", folder.uidnext);
    body.set("exists", static_cast<uint64_t>(folder.messages.size()));
    body.set("counts", figures(folder));
    return body;
}

// The folder's messages whose Message-ID, subject, sender or recipients hold "q" (ignoring ASCII case),
// newest first, a page of "pageSize" (page "page", from 1).
Json list(KivoCall& call) {
    KivoMailbox& mailbox = call.mailbox();
    KivoFolder& folder = call.folder(mailbox, call.args.get("folder").asString());
    const std::string q = call.args.get("q").asString();
    const int64_t pageSize = std::clamp<int64_t>(call.args.get("pageSize").asInt(50), 1, 200);
    const int64_t skip = (std::max<int64_t>(call.args.get("page").asInt(1), 1) - 1) * pageSize;
    Json messages = Json::array();
    int64_t total = 0;
    for (auto it = folder.messages.rbegin(); it != folder.messages.rend(); ++it) {
        const KivoMessage& message = it->second;
        bool match = q.empty();
        for (const char* name : {"Message-ID", "Subject", "From", "To"})
            match = match || ifind(message.header(name), q) != std::string::npos;
        if (!match) continue;
        if (total >= skip && total < skip + pageSize) messages.push(message.head());
        ++total;
    }
    Json body = Json::object();
    body.set("total", total);
    body.set("messages", messages);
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
