#include "tests/servers/kivo_model.h"

#include "core/random.h"

namespace kivo::test {

uint64_t KivoFolder::unseen() const {
    uint64_t n = 0;
    for (const auto& [uid, message] : messages) n += (message.flags & kFlagSeen) ? 0 : 1;
    return n;
}

uint64_t KivoFolder::add(KivoMessage message) {
    message.uid = uidnext++;
    const uint64_t uid = message.uid;
    messages[uid] = std::move(message);
    return uid;
}

KivoFolder* KivoMailbox::folder(const std::string& name) {
    auto found = folders.find(name);
    return found == folders.end() ? nullptr : &found->second;
}

KivoFolder* KivoMailbox::folderOfRole(const std::string& role) {
    for (auto& [name, folder] : folders) {
        if (folder.role == role) return &folder;
    }
    return nullptr;
}

Json KivoMailbox::summary() const {
    Json out = Json::object();
    out.set("id", id);
    out.set("label", label);
    out.set("email", email);
    out.set("display_name", displayName);
    out.set("color", color);
    out.set("signature", signature);
    return out;
}

KivoMailbox& KivoModel::addMailbox(KivoMailbox mailbox) {
    if (mailbox.id == 0) mailbox.id = nextMailbox;
    nextMailbox = std::max(nextMailbox, mailbox.id + 1);
    KivoMailbox& added = mailboxes[mailbox.id] = std::move(mailbox);
    if (added.folders.empty()) {
        addFolder(added, "INBOX", "inbox");
        addFolder(added, "Drafts", "drafts");
        addFolder(added, "Sent", "sent");
        addFolder(added, "Trash", "trash");
        addFolder(added, "Junk", "spam");
        addFolder(added, "Archive");
    }
    return added;
}

KivoFolder& KivoModel::addFolder(KivoMailbox& mailbox, const std::string& name, const std::string& role) {
    KivoFolder& folder = mailbox.folders[name];
    folder.name = name;
    folder.role = role;
    folder.uidvalidity = nextUidValidity++;
    return folder;
}

void KivoModel::changed(const KivoMailbox& mailbox, KivoFolder& folder) {
    ++folder.changes;
    pushChange(mailbox.id, folder.name);
}

void KivoModel::pushChange(int64_t mailbox, const std::string& folder) {
    Json change = Json::object();
    change.set("acct", mailbox);
    change.set("folder", folder);
    change.set("seq", ++seq);
    changes.push_back(change);
}

std::string KivoModel::issueKey(const std::string& deviceName) {
    std::string key = "kdk_" + randomHex(24);
    devices[key] = {nextDevice++, deviceName};
    return key;
}

}  // namespace kivo::test
