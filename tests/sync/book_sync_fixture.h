/*
 * Gives each test a fresh server and a store already linked to it. The helpers put items straight
 * into the server's model, which plays the part of a change made elsewhere, and a test then runs a
 * sync and compares the store, the model and the dirty marks in the database.
 */
#pragma once
// A store on a PC linked to the Kivo server double, with helpers to seed and read the server's address
// book and notes.

#include <map>
#include <string>

#include "net/server_link.h"
#include "tests/servers/kivo_server.h"
#include "tests/store/store_fixture.h"
#include "tests/support/test_ca.h"

namespace kivo::test {

class BookSyncTest : public StoreTest {
protected:
    // The root is trusted before the link exists, so no connection can come first. The server
    // member is already constructed when this body runs.
    BookSyncTest() {
        TestCa::get().trust();
        saveServerLink(*store, {server.url(), server.issueKey("test PC")});
    }

    // A contact as the server keeps it, changed on the server itself.
    void putServerContact(const std::string& uid, const std::string& name, const std::string& email,
                          int64_t updated, bool deleted = false) {
        Json item = Json::object();
        item.set("uid", uid);
        item.set("name", name);
        item.set("email", email);
        item.set("otherEmails", "");
        item.set("phone", "");
        item.set("company", "");
        item.set("notes", "");
        item.set("updated", updated);
        item.set("deleted", deleted);
        server.with([&](KivoModel& m) { m.putContact(item); });
    }
    // The body follows from the title, so putting the same uid and title again with a later stamp
    // changes the time but not the text.
    void putServerNote(const std::string& uid, const std::string& title, int64_t updated, Json mail = {},
                       bool purged = false) {
        Json item = Json::object();
        item.set("uid", uid);
        item.set("title", title);
        item.set("body", "body of " + title);
        item.set("created", updated);
        item.set("updated", updated);
        item.set("trashed", 0);
        item.set("purged", purged);
        // Only a null mail is left out; a string, number or array is sent as it is.
        if (mail.kind != Json::Kind::Null) item.set("mail", mail);
        server.with([&](KivoModel& m) { m.putNote(item); });
    }

    // The server's contacts or notes by uid.
    std::map<std::string, Json> serverContacts() {
        return server.with([](KivoModel& m) { return itemsOf(m.contacts); });
    }
    std::map<std::string, Json> serverNotes() {
        return server.with([](KivoModel& m) { return itemsOf(m.notes); });
    }

    int64_t dirtyContactRows() { return raw().number("SELECT count(*) FROM contacts WHERE dirty=1"); }
    int64_t dirtyNoteRows() { return raw().number("SELECT count(*) FROM notes WHERE dirty=1"); }

    // Destroyed before the inherited store, as members go before the base class.
    KivoServer server;

private:
    // Copies the items, so a test can look at them after the model access has ended. Deleted and
    // purged ones are included.
    static std::map<std::string, Json> itemsOf(const std::map<std::string, KivoSyncedItem>& items) {
        std::map<std::string, Json> out;
        for (const auto& [uid, entry] : items) out[uid] = entry.item;
        return out;
    }
};

}  // namespace kivo::test
