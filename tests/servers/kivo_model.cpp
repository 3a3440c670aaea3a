/*
 * Holds a mail server's state in memory and keeps its numbering and change records consistent.
 * Messages enter a folder through KivoFolder::add, which gives them their UID, and their headers
 * and list entries are parsed from the raw text on request. Adding a message announces nothing by
 * itself: the caller follows it with KivoModel::changed, which raises the folder's counter and
 * queues a numbered entry for the long poll, while KivoModel::move does both steps. Contacts,
 * notes and events bypass the folders and share one clock that orders their changes.
 */
#include "tests/servers/kivo_model.h"

#include "core/random.h"
#include "core/text.h"

namespace kivo::test {

namespace {

// "Name <address>, other@example.org" as the objects of "from" and "to"; enough for the tests' mail.
Json addressesJson(const std::string& list) {
    Json out = Json::array();
    for (const std::string& item : split(list, ',')) {
        const std::string one = trim(item);
        if (one.empty()) continue;
        Json address = Json::object();
        const size_t open = one.find('<');
        // The search starts at the "<", so an earlier ">" in the name isn't taken for the closing
        // one.
        const size_t close = one.find('>', open == std::string::npos ? 0 : open);
        if (open != std::string::npos && close != std::string::npos) {
            address.set("name", trim(one.substr(0, open), " \t\""));
            address.set("email", one.substr(open + 1, close - open - 1));
        } else {
            address.set("name", "");
            address.set("email", one);
        }
        out.push(address);
    }
    return out;
}

}  // namespace

std::string KivoMessage::header(const std::string& name) const {
    // The search stops at the first blank line, so body text that looks like a header isn't
    // matched. A message without a blank line is treated as all headers.
    const size_t end = raw.find("\r\n\r\n");
    const std::string_view block(raw.data(), end == std::string::npos ? raw.size() : end);
    std::string value;
    bool inside = false;
    for (const std::string& line : split(block, '\n')) {
        // Only the carriage return goes; leading blanks must stay, since they mark a continuation
        // line below.
        const std::string text = trim(line, "\r");
        if (!text.empty() && (text[0] == ' ' || text[0] == '\t')) {
            // A folded "Subject: Hello" followed by " world" becomes "Hello world".
            if (inside) value += " " + trim(text);
            continue;
        }
        // The next header line ends the value, so the first of several headers with the same name
        // wins.
        if (inside) break;
        const size_t colon = text.find(':');
        if (colon != std::string::npos && iequals(trim(text.substr(0, colon)), name)) {
            inside = true;
            value = trim(text.substr(colon + 1));
        }
    }
    return value;
}

Json KivoMessage::head() const {
    Json out = Json::object();
    out.set("uid", uid);
    out.set("subject", header("Subject"));
    out.set("from", addressesJson(header("From")));
    out.set("to", addressesJson(header("To")));
    out.set("date", date);
    out.set("size", static_cast<uint64_t>(raw.size()));
    out.set("seen", (flags & kFlagSeen) != 0);
    out.set("flagged", (flags & kFlagFlagged) != 0);
    out.set("answered", (flags & kFlagAnswered) != 0);
    out.set("draft", (flags & kFlagDraft) != 0);
    // Judged from the declared type alone; the parts themselves aren't examined.
    out.set("attach", istartsWith(header("Content-Type"), "multipart/mixed"));
    const size_t body = raw.find("\r\n\r\n");
    // Skips the four bytes of the blank line and takes up to 100 bytes of the body as they stand,
    // with no transfer decoding.
    out.set("preview", body == std::string::npos ? std::string() : trim(raw.substr(body + 4, 100)));
    return out;
}

uint64_t KivoFolder::unseen() const {
    uint64_t n = 0;
    for (const auto& [uid, message] : messages) n += (message.flags & kFlagSeen) ? 0 : 1;
    return n;
}

uint64_t KivoFolder::add(KivoMessage message) {
    // Replaces whatever UID the message brought, so a moved message is renumbered. The counter
    // only rises here, so a deleted message's number isn't given out again.
    message.uid = uidnext++;
    const uint64_t uid = message.uid;
    messages[uid] = std::move(message);
    return uid;
}

KivoFolder* KivoMailbox::folder(const std::string& name) {
    auto found = folders.find(name);
    return found == folders.end() ? nullptr : &found->second;
}

// Folders are searched in name order, so the first name wins if two share a role. An empty role
// matches a folder without one, such as Archive.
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
    // Keeps automatic ids above given ones: after a mailbox with id 7 the next free id is 8, and a
    // later id 3 leaves it at 8.
    nextMailbox = std::max(nextMailbox, mailbox.id + 1);
    KivoMailbox& added = mailboxes[mailbox.id] = std::move(mailbox);
    // A mailbox that brings its own folders gets none of these.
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
    // Reusing an existing name keeps its messages but changes this number, so UIDs a client
    // remembered for the folder no longer count.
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
    // Raised before use, so the first change is 1 and the list stays in ascending order.
    change.set("seq", ++seq);
    changes.push_back(change);
}

int64_t KivoModel::move(KivoMailbox& mailbox, KivoFolder& from, KivoFolder& to,
                        const std::vector<uint64_t>& uids) {
    int64_t moved = 0;
    for (uint64_t uid : uids) {
        auto found = from.messages.find(uid);
        if (found == from.messages.end()) continue;
        // Inserting into a map leaves iterators valid, so found can still be erased afterwards,
        // even when both folders are the same. A UID listed twice is no longer found the second
        // time and counts once.
        to.add(std::move(found->second));
        from.messages.erase(found);
        ++moved;
    }
    // Both folders are announced even when nothing moved.
    changed(mailbox, from);
    changed(mailbox, to);
    return moved;
}

std::string KivoModel::issueKey(const std::string& deviceName) {
    std::string key = "kdk_" + randomHex(24);
    devices[key] = {nextDevice++, deviceName};
    return key;
}

void KivoModel::putContact(Json contact) {
    // Read before the contact is moved into the map, which may leave it empty. An item with the
    // same uid is replaced and takes a newer clock value, so a sync from an earlier point picks it
    // up.
    const std::string uid = contact.get("uid").asString();
    contacts[uid] = {std::move(contact), ++syncClock, 0};
}

void KivoModel::putNote(Json note) {
    const std::string uid = note.get("uid").asString();
    notes[uid] = {std::move(note), ++syncClock, 0};
}

void KivoModel::putEvent(Json event) {
    const std::string sid = event.get("sid").asString();
    events[sid] = {std::move(event), ++syncClock, 0};
}

int64_t KivoModel::addWebSession(const std::string& ua, const std::string& ip, int64_t lastSeen) {
    // Draws on the devices' counter, so a session and a device don't share an id: after device 1
    // the next session is 2.
    webSessions.push_back({nextDevice++, ua, ip, lastSeen});
    return webSessions.back().id;
}

}  // namespace kivo::test
