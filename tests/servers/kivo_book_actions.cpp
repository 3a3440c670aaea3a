// The address book and the notes the server keeps in step with every linked PC, and finding the mail a
// note was made from.
//
// A sync request brings the PC's changes and asks for the server's changes after its "since". A pushed
// item replaces the server's copy unless that copy is newer by "updated" (then the server's copy stays and
// goes back in the answer); deletions stay as tombstones, so that other PCs learn of them. A pushed
// contact under a uid the server does not know, whose primary address a live contact has already, is
// filed under that contact's uid, and the answer's "map" tells the PC. The answer leaves out what this
// very request changed (but not contacts filed under another uid), and its "now" is the sync clock after
// the request's changes.

#include "core/text.h"
#include "tests/servers/kivo_actions.h"

namespace kivo::test {

namespace {

// The live contact whose primary address is `email` (ignoring case), or the empty text.
std::string contactWithAddress(const std::map<std::string, KivoSyncedItem>& contacts,
                               const std::string& email) {
    if (email.empty()) return {};
    for (const auto& [uid, entry] : contacts) {
        if (!entry.item.get("deleted").asBool() && iequals(entry.item.get("email").asString(), email))
            return uid;
    }
    return {};
}

Json syncItems(KivoCall& call, std::map<std::string, KivoSyncedItem>& items, bool mapContacts) {
    KivoModel& m = call.model;
    const int64_t request = ++m.syncRequests;
    const int64_t since = call.args.get("since").asInt(0);
    Json map = Json::object();
    std::set<std::string> kept;  // pushed, but the server's copy is newer
    for (const Json& change : call.args.get("changes").items()) {
        const std::string uid = change.get("uid").asString();
        if (uid.empty()) continue;
        std::string target = uid;
        if (mapContacts && !items.count(uid) && !change.get("deleted").asBool()) {
            std::string known = contactWithAddress(items, change.get("email").asString());
            if (!known.empty()) {
                map.set(uid, known);
                target = known;
            }
        }
        auto found = items.find(target);
        if (found != items.end() &&
            found->second.item.get("updated").asInt(0) > change.get("updated").asInt(0)) {
            kept.insert(target);
            continue;
        }
        Json item = Json::object();
        for (const auto& [key, value] : change.members()) item.set(key, value);
        item.set("uid", target);
        // A contact filed under another uid goes back in the answer: the PC may hold that uid already.
        items[target] = {item, ++m.syncClock, target == uid ? request : 0};
    }
    call.waitWhileHeld();
    Json changes = Json::array();
    for (const auto& [uid, entry] : items) {
        if (entry.request != request && (entry.changed > since || kept.count(uid))) changes.push(entry.item);
    }
    Json body = Json::object();
    body.set("changes", changes);
    if (mapContacts) body.set("map", map);
    body.set("now", m.syncClock);
    return body;
}

Json bookSync(KivoCall& call) {
    return syncItems(call, call.model.contacts, true);
}

Json notesSync(KivoCall& call) {
    return syncItems(call, call.model.notes, false);
}

// Where a note's message is now: where the note says when it is still there, else wherever the mailbox
// holds its Message-ID (the message moved); where the note says when neither finds it.
Json noteFindMail(KivoCall& call) {
    KivoMailbox& mailbox = call.mailbox();
    const std::string folder = call.args.get("folder").asString();
    const uint64_t uid = static_cast<uint64_t>(call.args.get("uid").asInt());
    const std::string msgid = call.args.get("msgid").asString();
    auto found = [](const std::string& name, uint64_t at) {
        Json body = Json::object();
        body.set("folder", name);
        body.set("uid", static_cast<int64_t>(at));
        return body;
    };
    call.waitWhileHeld();  // a test may let the answer come late
    if (KivoFolder* asked = mailbox.folder(folder)) {
        auto m = asked->messages.find(uid);
        if (m != asked->messages.end() && (msgid.empty() || m->second.header("Message-ID") == msgid))
            return found(folder, uid);
    }
    if (!msgid.empty())
        for (const auto& [name, f] : mailbox.folders)
            for (const auto& [at, m] : f.messages)
                if (m.header("Message-ID") == msgid) return found(name, at);
    return found(folder, uid);
}

}  // namespace

void addBookActions(KivoActions& actions) {
    actions.add("book_sync", bookSync);
    actions.add("notes_sync", notesSync);
    actions.add("note_find_mail", noteFindMail);
}

}  // namespace kivo::test
