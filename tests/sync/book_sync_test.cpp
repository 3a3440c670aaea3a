// The address book and the notes against the stateful Kivo server double: first runs, edits made while a
// run waits for the server, re-keying, tombstones, failed requests, cursors and the notes trash.
#include "sync/book_sync.h"

#include <gtest/gtest.h>

#include <future>

#include "core/error.h"
#include "tests/support/error_text.h"
#include "tests/sync/book_sync_fixture.h"

namespace kivo {
namespace {

using test::KivoFault;
using test::TestReply;

// The builders return unsaved values without a uid. The store gives them one on saving, so tests
// read the uid back from the store before they look an item up on the server.
class BookSync : public test::BookSyncTest {
protected:
    static Contact contact(const std::string& name, const std::string& email) {
        Contact c;
        c.name = name;
        c.email = email;
        return c;
    }
    // The mail is taken as plain text and need not be valid JSON, which one test relies on.
    static Note note(const std::string& title, const std::string& mail = "") {
        Note n;
        n.title = title;
        n.body = "body of " + title;
        n.mail = mail;
        return n;
    }
    std::optional<Contact> local(const std::string& uid) {
        for (const Contact& c : store->contacts())
            if (c.uid == uid) return c;
        return std::nullopt;
    }
    // Needs at least one logged request of that action, since back() on an empty log is undefined.
    // Call it after a run that reached the server.
    Json lastRequest(const std::string& action) { return server.log(action).back().args; }
};

// Both sides start with items the other lacks. The returned count covers what came from the
// server, so each run gives 1 although two contacts and one note went out.
TEST_F(BookSync, AFirstRunSendsEverythingSinceZeroAndTakesTheServersItems) {
    store->saveContact(contact("Ann", "ann@example.org"));
    store->saveContact(contact("Bob", "bob@example.org"));
    store->saveNote(note("Shopping"));
    putServerContact("web-1", "Web One", "web@example.org", now());
    putServerNote("web-note", "From the web", now());

    // Contacts and notes share one clock in the model. It is read right after syncBook, before the
    // notes run can move it, and again for the notes cursor.
    auto clock = [&] { return std::to_string(server.with([](test::KivoModel& m) { return m.syncClock; })); };
    EXPECT_EQ(syncBook(*store), 1);
    const std::string bookClock = clock();
    EXPECT_EQ(syncNotes(*store), 1);
    EXPECT_EQ(store->getSetting("book.since", ""), bookClock);
    EXPECT_EQ(store->getSetting("notes.since", ""), clock());

    Json book = lastRequest("book_sync");
    // The fallback of -1 keeps a missing field from passing as the expected 0.
    EXPECT_EQ(book.get("since").asInt(-1), 0);
    EXPECT_NEAR(double(book.get("now").asInt(0)), double(now()), 5);
    ASSERT_EQ(book.get("changes").size(), 2u);
    EXPECT_EQ(book.get("changes").at(0).get("name").asString(), "Ann");
    EXPECT_EQ(book.get("changes").at(0).get("deleted").kind, Json::Kind::Bool);
    EXPECT_EQ(lastRequest("notes_sync").get("changes").at(0).get("title").asString(), "Shopping");

    // Two contacts from here and one from the web make three on both sides; one note from each
    // makes two.
    EXPECT_EQ(store->contacts().size(), 3u);
    EXPECT_EQ(serverContacts().size(), 3u);
    EXPECT_EQ(store->notes().size(), 2u);
    EXPECT_EQ(serverNotes().size(), 2u);
    EXPECT_EQ(dirtyContactRows(), 0);
    EXPECT_EQ(dirtyNoteRows(), 0);

    // Nothing changed since: the next run asks from the cursor and sends nothing.
    EXPECT_EQ(syncBook(*store), 0);
    EXPECT_EQ(lastRequest("book_sync").get("since").asString(), bookClock);
    EXPECT_EQ(lastRequest("book_sync").get("changes").size(), 0u);
}

// Phone "+1 1" is in the request being held, and "+1 2" is typed before its answer arrives. The
// answer must neither overwrite the second edit nor mark it as sent, and the following run has to
// deliver it.
TEST_F(BookSync, AnEditMadeWhileTheServerHoldsItsAnswerStaysAndWinsTheNextRun) {
    int64_t id = store->saveContact(contact("Ann", "ann@example.org"));
    syncBook(*store);
    Contact ann = store->contacts().at(0);
    ann.phone = "+1 1";
    store->saveContact(ann);  // the change this run sends

    // Set before the run starts, or the answer could be back before the second edit.
    server.hold("book_sync");
    auto run = std::async(std::launch::async, [&] { return syncBook(*store); });
    // From here on the request has left with "+1 1". Editing any earlier could put "+1 2" into it,
    // and nothing would be tested.
    ASSERT_TRUE(server.waitHeld("book_sync", 10000));
    ann.phone = "+1 2";
    store->saveContact(ann);  // edited here while the answer is on its way
    // Stamped a minute before the edit, so the copy in the answer is the older one.
    putServerContact(ann.uid, "Changed on the web", "ann@example.org", now() - 60);
    server.release("book_sync");
    ASSERT_EQ(run.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(run.get(), 1);  // the server's copy was handed over, and the store kept the edit

    Contact kept = store->contacts().at(0);
    EXPECT_EQ(kept.id, id);
    EXPECT_EQ(kept.name, "Ann");
    EXPECT_EQ(kept.phone, "+1 2");
    // Had the answer cleared the mark, "+1 2" would stay on this PC and the next run would have
    // nothing to send.
    EXPECT_EQ(dirtyContactRows(), 1);

    syncBook(*store);
    EXPECT_EQ(lastRequest("book_sync").get("changes").at(0).get("phone").asString(), "+1 2");
    EXPECT_EQ(serverContacts().at(ann.uid).get("phone").asString(), "+1 2");
    EXPECT_EQ(serverContacts().at(ann.uid).get("name").asString(), "Ann");
    EXPECT_EQ(store->contacts().at(0).phone, "+1 2");
    EXPECT_EQ(dirtyContactRows(), 0);
}

// The same race for a note the server has never seen: its first version is in the held request
// while the body is rewritten here.
TEST_F(BookSync, ANoteEditedWhileTheServerHoldsItsAnswerStaysDirty) {
    int64_t id = store->saveNote(note("Draft"));
    server.hold("notes_sync");
    auto run = std::async(std::launch::async, [&] { return syncNotes(*store); });
    ASSERT_TRUE(server.waitHeld("notes_sync", 10000));
    Note edited = *store->note(id);
    edited.body = "typed meanwhile";
    store->saveNote(edited);
    server.release("notes_sync");
    ASSERT_EQ(run.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    // The count does not matter here, but get() rethrows an error from the other thread, which
    // would otherwise go unnoticed.
    run.get();
    EXPECT_EQ(dirtyNoteRows(), 1);
    syncNotes(*store);
    EXPECT_EQ(serverNotes().at(edited.uid).get("body").asString(), "typed meanwhile");
    EXPECT_EQ(dirtyNoteRows(), 0);
}

// Covers both outcomes when the server recognises a new contact by its address: the local row
// takes over the server's uid, or, where a row with that uid is already here, the two become one.
TEST_F(BookSync, TheMapReKeysAContactOrDropsTheLocalCopyOfOneAlreadyHere) {
    // The server knows Ann under its own uid; this PC made her anew.
    putServerContact("srv-ann", "Ann", "ann@example.org", now() - 3600);
    // Moves the cursor past Ann's entry, so the run is not sent her as a change and has only the
    // map to learn "srv-ann" from.
    store->setSetting("book.since",
                      std::to_string(server.with([](test::KivoModel& m) { return m.syncClock; })));
    // The address differs in case from the server's, so the match has to ignore case. The new name
    // survives because the server's copy is an hour older.
    store->saveContact(contact("Ann B.", "ANN@example.org"));
    syncBook(*store);
    ASSERT_EQ(store->contacts().size(), 1u);
    EXPECT_EQ(store->contacts().at(0).uid, "srv-ann");
    EXPECT_EQ(store->contacts().at(0).name, "Ann B.");
    EXPECT_EQ(serverContacts().size(), 1u);

    // Bob is here under the server's uid already, and this PC made a second Bob.
    putServerContact("srv-bob", "Bob", "bob@example.org", now() - 3600);
    syncBook(*store);
    store->saveContact(contact("Robert", "bob@example.org"));
    // Ann, the Bob fetched from the server and the Robert made here. The next run brings this down
    // to two.
    ASSERT_EQ(store->contacts().size(), 3u);
    syncBook(*store);
    std::vector<Contact> contacts = store->contacts();
    ASSERT_EQ(contacts.size(), 2u);
    ASSERT_TRUE(local("srv-bob"));
    // The duplicate's row goes but its newer name does not: it ends up under "srv-bob" here and on
    // the server.
    EXPECT_EQ(local("srv-bob")->name, "Robert");
    EXPECT_EQ(serverContacts().at("srv-bob").get("name").asString(), "Robert");
}

// Follows deletions in both directions. A row deleted here stays in its table until the server has
// been told, while the server keeps its own entry, marked as deleted or purged.
TEST_F(BookSync, TombstonesGoOutAndVanishOnceTheServerHasThem) {
    int64_t gone = store->saveContact(contact("Gone", "gone@example.org"));
    int64_t noteId = store->saveNote(note("Old note"));
    syncBook(*store);
    syncNotes(*store);
    // The uids are noted now because the rows are gone by the time the server's entries are
    // checked.
    std::string goneUid = store->contacts().at(0).uid;
    std::string noteUid = store->note(noteId)->uid;

    store->deleteContact(gone);
    store->deleteNote(noteId);
    EXPECT_EQ(raw().number("SELECT count(*) FROM contacts"), 1);  // tombstones while linked
    EXPECT_EQ(raw().number("SELECT count(*) FROM notes"), 1);
    syncBook(*store);
    syncNotes(*store);
    // Contacts and notes mark a deletion differently: "deleted" for the one, "purged" for the
    // other.
    EXPECT_TRUE(lastRequest("book_sync").get("changes").at(0).get("deleted").asBool());
    EXPECT_TRUE(lastRequest("notes_sync").get("changes").at(0).get("purged").asBool());
    EXPECT_EQ(raw().number("SELECT count(*) FROM contacts"), 0);
    EXPECT_EQ(raw().number("SELECT count(*) FROM notes"), 0);
    EXPECT_TRUE(serverContacts().at(goneUid).get("deleted").asBool());
    EXPECT_TRUE(serverNotes().at(noteUid).get("purged").asBool());

    // Deleted on the server: a clean local contact goes, an unknown uid brings nothing.
    putServerContact("srv-kept", "Kept", "kept@example.org", now());
    syncBook(*store);
    ASSERT_EQ(store->contacts().size(), 1u);
    // The stamp is one second ahead, which makes the deletion newer than the copy fetched above.
    putServerContact("srv-kept", "", "", now() + 1, true);
    putServerContact("srv-never", "", "", now() + 1, true);
    // Both tombstones count as handed over, although the one for the unknown uid finds no row to
    // remove.
    EXPECT_EQ(syncBook(*store), 2);
    EXPECT_EQ(raw().number("SELECT count(*) FROM contacts"), 0);
}

// Leaves one unsent edit of each kind here and one new contact on the server, then lets requests
// fail in four ways. Cursor, dirty marks and contact count must be the same after each failure, or
// a change would be skipped later.
TEST_F(BookSync, AFailedRequestLeavesCursorsAndChangesForTheNextRun) {
    store->saveContact(contact("Ann", "ann@example.org"));
    store->saveNote(note("Kept"));
    syncBook(*store);
    syncNotes(*store);
    const std::string book = store->getSetting("book.since", ""),
                      notes = store->getSetting("notes.since", "");
    Contact ann = store->contacts().at(0);
    ann.phone = "+1 5";
    store->saveContact(ann);
    Note n = store->notes().at(0);
    n.body = "changed";
    store->saveNote(n);
    putServerContact("srv-new", "New", "new@example.org", now());

    for (KivoFault fault :
         {KivoFault::HangUp, KivoFault::Unavailable, KivoFault::Unlinked, KivoFault::NotJson}) {
        SCOPED_TRACE(test::faultName(fault));
        // Each fault spoils one request, so both actions are armed anew every round and the runs
        // after the loop succeed without any clearing.
        server.fault("book_sync", fault);
        server.fault("notes_sync", fault);
        EXPECT_THROW(syncBook(*store), LinkError);
        EXPECT_THROW(syncNotes(*store), LinkError);
        EXPECT_EQ(store->getSetting("book.since", ""), book);
        EXPECT_EQ(store->getSetting("notes.since", ""), notes);
        EXPECT_EQ(dirtyContactRows(), 1);
        EXPECT_EQ(dirtyNoteRows(), 1);
        EXPECT_EQ(store->contacts().size(), 1u);
    }
    // The one change is the contact that waited on the server during the failures. The old cursor
    // still covers it.
    EXPECT_EQ(syncBook(*store), 1);
    EXPECT_EQ(lastRequest("book_sync").get("since").asString(), book);
    EXPECT_EQ(lastRequest("book_sync").get("changes").at(0).get("phone").asString(), "+1 5");
    EXPECT_EQ(syncNotes(*store), 0);
    EXPECT_EQ(serverNotes().at(n.uid).get("body").asString(), "changed");
}

// A reply without "now" gives no new cursor, so 0 is stored and the next run fetches everything.
// Changes with an empty or missing uid are skipped, leaving one of the three.
TEST_F(BookSync, AnswersWithoutNowOrUidsAreReadLeniently) {
    // Any cursor other than 0 would do; it makes the reset visible.
    store->setSetting("book.since", "1234");
    server.script("book_sync", TestReply::json(200, R"({"ok":true,"map":{"nobody":""},"changes":[
        {"uid":"","name":"no uid"},{"name":"missing uid"},
        {"uid":"s1","name":"Taken","email":"t@example.org","updated":5,"phone":7}]})"));
    EXPECT_EQ(syncBook(*store), 1);
    EXPECT_EQ(store->getSetting("book.since", ""), "0");  // the next run asks for everything
    ASSERT_EQ(store->contacts().size(), 1u);
    EXPECT_EQ(store->contacts().at(0).uid, "s1");
    // The reply has the number 7 and the contact gets the text "7".
    EXPECT_EQ(store->contacts().at(0).phone, "7");

    server.script("notes_sync",
                  TestReply::json(200, R"({"changes":[{"uid":"n1","title":"T","purged":false}]})"));
    // This reply lacks "ok" and "map" as well, and the run still takes its note.
    EXPECT_EQ(syncNotes(*store), 1);
    EXPECT_EQ(store->getSetting("notes.since", ""), "0");
    EXPECT_EQ(syncBook(*store), 0);
    EXPECT_EQ(lastRequest("book_sync").get("since").asInt(-1), 0);
}

// The store keeps a note's mail as text while the request carries it as a JSON value, so both
// conversions are checked, including values that do not fit.
TEST_F(BookSync, TheMailOfANoteTravelsAsJson) {
    store->saveNote(note("Linked", R"({"folder":"INBOX","uid":7})"));
    store->saveNote(note("Broken", "not json"));
    syncNotes(*store);
    Json sent = lastRequest("notes_sync").get("changes");
    // Looks notes up by title, so the order in the request does not matter. Text that does not
    // parse is left out and does not fail the run.
    for (const Json& n : sent.items()) {
        if (n.get("title").asString() == "Linked") {
            EXPECT_EQ(n.get("mail").get("uid").asInt(0), 7);
        } else {
            EXPECT_FALSE(n.has("mail"));
        }
    }

    Json object = Json::object();
    object.set("folder", "Sent");
    putServerNote("m-object", "Object", now(), object);
    // Of the four kinds only the object is kept. The others give an empty mail, but their notes
    // are still stored and counted, hence 4.
    putServerNote("m-string", "String", now(), Json("INBOX"));
    putServerNote("m-array", "Array", now(), Json::array());
    putServerNote("m-number", "Number", now(), Json(3));
    EXPECT_EQ(syncNotes(*store), 4);
    for (const Note& n : store->notes()) {
        if (n.uid == "m-object") {
            EXPECT_EQ(n.mail, R"({"folder":"Sent"})");
        } else if (n.uid.starts_with("m-")) {
            EXPECT_EQ(n.mail, "") << n.uid;
        }
    }

    // The same content again with a later stamp: stored, but no change to report.
    putServerNote("m-string", "String", now() + 100);
    // The mail is now absent instead of "INBOX", yet it was already stored as empty, so title,
    // body and mail match what is here and only the time moves.
    EXPECT_EQ(syncNotes(*store), 0);
    for (const Note& n : store->notes()) {
        if (n.uid == "m-string") {
            EXPECT_NEAR(double(n.updated), double(now() + 100), 5);
        }
    }
}

// One note lies a day beyond the thirty-day limit and the other a day short of it, so just the
// first may go.
TEST_F(BookSync, NotesTrashedOverThirtyDaysAgoArePurged) {
    int64_t old = store->saveNote(note("Old"));
    int64_t recent = store->saveNote(note("Recent"));
    store->trashNote(old, true);
    store->trashNote(recent, true);
    // The trash times are written by SQL because a test cannot wait thirty days.
    raw().exec("UPDATE notes SET trashed=" + std::to_string(now() - 31 * kDay) +
               " WHERE id=" + std::to_string(old));
    raw().exec("UPDATE notes SET trashed=" + std::to_string(now() - 29 * kDay) +
               " WHERE id=" + std::to_string(recent));
    std::string oldUid = store->note(old)->uid;

    // Linked: the old note goes out as a purged tombstone and is gone once the server has it.
    EXPECT_EQ(syncNotes(*store), 0);
    Json sent = lastRequest("notes_sync").get("changes");
    // Neither note was sent before, so the request holds both: the old one as a tombstone without
    // its title, the recent one as an ordinary change.
    ASSERT_EQ(sent.size(), 2u);
    for (const Json& n : sent.items()) {
        if (n.get("uid").asString() != oldUid) continue;
        EXPECT_TRUE(n.get("purged").asBool());
        EXPECT_EQ(n.get("title").asString(), "");
    }
    EXPECT_FALSE(store->note(old));
    // The row left is the recent note, still in the trash.
    EXPECT_EQ(raw().number("SELECT count(*) FROM notes"), 1);
    EXPECT_TRUE(serverNotes().at(oldUid).get("purged").asBool());

    // Not linked: the purge still runs, and nothing is sent.
    store->setSetting("link.key", "");
    // No condition is needed, as one row is left. At 40 days it is past the limit too.
    raw().exec("UPDATE notes SET trashed=" + std::to_string(now() - 40 * kDay));
    const size_t calls = server.log().size();
    EXPECT_EQ(syncNotes(*store), 0);
    EXPECT_EQ(syncBook(*store), 0);
    // With no server to tell, the row is deleted outright and no tombstone stays behind. The
    // unchanged log length shows that neither run sent a request.
    EXPECT_EQ(raw().number("SELECT count(*) FROM notes"), 0);
    EXPECT_EQ(server.log().size(), calls);
}

}  // namespace
}  // namespace kivo
