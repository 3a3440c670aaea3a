#include "sync/book_sync.h"

#include <ctime>
#include <optional>

#include "core/error.h"
#include "core/json.h"
#include "core/text.h"
#include "core/utf8.h"
#include "net/server_link.h"
#include "store/store.h"

namespace kivo {

namespace {

constexpr int kSyncTimeoutSec = 90;
constexpr int32_t kTrashDays = 30;

int64_t unixNow() {
    return static_cast<int64_t>(std::time(nullptr));
}

// A text of the server's answer. Whatever bytes it sent, nothing but valid UTF-8 reaches the store.
std::string textOf(const Json& item, const char* key) {
    return validUtf8(item.get(key).asString());
}

Json request(Store& store, const char* cursorKey, Json changes) {
    Json body = Json::object();
    body.set("since", toUint(store.getSetting(cursorKey, "0"), 0));
    body.set("now", unixNow());
    body.set("changes", std::move(changes));
    return body;
}

// The cursor is the server's clock as it answered; an answer without one starts the next run from 0.
void moveCursor(Store& store, const char* cursorKey, const Json& reply) {
    store.setSetting(cursorKey, std::to_string(reply.get("now").asInt(0)));
}

Json contactJson(const Contact& c) {
    Json out = Json::object();
    out.set("uid", c.uid);
    out.set("name", c.name);
    out.set("email", c.email);
    out.set("otherEmails", c.otherEmails);
    out.set("phone", c.phone);
    out.set("company", c.company);
    out.set("notes", c.notes);
    out.set("updated", c.updated);
    out.set("deleted", c.deleted);
    return out;
}

Contact contactFrom(const Json& item) {
    Contact c;
    c.uid = textOf(item, "uid");
    c.name = textOf(item, "name");
    c.email = textOf(item, "email");
    c.otherEmails = textOf(item, "otherEmails");
    c.phone = textOf(item, "phone");
    c.company = textOf(item, "company");
    c.notes = textOf(item, "notes");
    c.updated = item.get("updated").asInt(0);
    c.deleted = item.get("deleted").asBool(false);
    return c;
}

Json noteJson(const Note& n) {
    Json out = Json::object();
    out.set("uid", n.uid);
    out.set("title", n.title);
    out.set("body", n.body);
    out.set("created", n.created);
    out.set("updated", n.updated);
    out.set("trashed", n.trashed);
    out.set("purged", n.purged);
    // The message the note was made from goes as JSON; a text that does not parse is left out.
    if (!n.mail.empty()) {
        try {
            out.set("mail", Json::parse(n.mail));
        } catch (const Error&) {
        }
    }
    return out;
}

Note noteFrom(const Json& item) {
    Note n;
    n.uid = textOf(item, "uid");
    n.title = textOf(item, "title");
    n.body = textOf(item, "body");
    const Json& mail = item.get("mail");
    if (mail.kind == Json::Kind::Object) n.mail = validUtf8(mail.dump());
    n.created = item.get("created").asInt(0);
    n.updated = item.get("updated").asInt(0);
    n.trashed = item.get("trashed").asInt(0);
    n.purged = item.get("purged").asBool(false);
    return n;
}

}  // namespace

int syncBook(Store& store) {
    std::optional<ServerLink> link = loadServerLink(store);
    if (!link) return 0;
    std::vector<Contact> pushed = store.dirtyContacts();
    Json changes = Json::array();
    for (const Contact& c : pushed) changes.push(contactJson(c));
    Json reply = link->call("book_sync", request(store, "book.since", changes), kSyncTimeoutSec);

    // Only rows still as they were sent stop being marked: an edit made meanwhile goes out next time.
    store.markContactsSynced(pushed);
    for (const auto& [sentUid, serverUid] : reply.get("map").members()) {
        // An empty uid would leave the contact without an identity: such a member is no answer.
        std::string to = validUtf8(serverUid.asString());
        if (!to.empty()) store.rekeyContact(sentUid, to);
    }
    int applied = 0;
    for (const Json& item : reply.get("changes").items()) {
        Contact contact = contactFrom(item);
        if (contact.uid.empty()) continue;
        store.applyServerContact(contact);
        ++applied;
    }
    moveCursor(store, "book.since", reply);
    return applied;
}

int syncNotes(Store& store) {
    std::optional<ServerLink> link = loadServerLink(store);
    store.purgeTrashedNotes(kTrashDays);
    if (!link) return 0;
    std::vector<Note> pushed = store.dirtyNotes();
    Json changes = Json::array();
    for (const Note& n : pushed) changes.push(noteJson(n));
    Json reply = link->call("notes_sync", request(store, "notes.since", changes), kSyncTimeoutSec);

    store.markNotesSynced(pushed);
    int applied = 0;
    for (const Json& item : reply.get("changes").items()) {
        Note note = noteFrom(item);
        if (note.uid.empty()) continue;
        if (store.applyServerNote(note)) ++applied;
    }
    moveCursor(store, "notes.since", reply);
    return applied;
}

}  // namespace kivo
