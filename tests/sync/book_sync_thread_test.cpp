// The contacts and notes synchronisation thread against the Kivo server double: starting only while
// linked, a pass at once, kicks, what it tells its owner, edits made while it runs, and stopping.
#include "sync/book_sync_thread.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "sync/book_sync.h"
#include "tests/support/seconds_since.h"
#include "tests/support/wait_until.h"
#include "tests/sync/book_sync_fixture.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

class BookSyncThreadTest : public test::BookSyncTest {
protected:
    BookSyncThread::Callbacks record() {
        return {[this] { told("notes"); }, [this] { told("book"); }, nullptr};
    }
    std::vector<std::string> tellings() {
        std::lock_guard lock(mutex_);
        return tellings_;
    }
    size_t calls(const std::string& action) { return server.log(action).size(); }
    // Waits until the thread has finished `passes` passes (the notes run ends a pass).
    bool passesDone(size_t passes) {
        return waitUntil(15000, [&] { return calls("notes_sync") >= passes; });
    }

    const BookSyncThread::Timing quick{1h, 50ms};

private:
    void told(const char* what) {
        std::lock_guard lock(mutex_);
        tellings_.push_back(what);
    }
    std::mutex mutex_;
    std::vector<std::string> tellings_;
};

TEST_F(BookSyncThreadTest, StartsOnlyWhileLinkedWithAPassAtOnce) {
    const std::string key = store->getSetting("link.key", "");
    store->setSetting("link.key", "");
    BookSyncThread thread(*store, record(), quick);
    EXPECT_FALSE(thread.start());
    EXPECT_FALSE(thread.running());
    thread.kick();  // harmless without a thread
    thread.stop();

    store->setSetting("link.key", key);
    EXPECT_TRUE(thread.start());
    ASSERT_TRUE(passesDone(1));
    EXPECT_TRUE(thread.start());  // running already: no second thread, no extra pass
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(calls("book_sync"), 1u);

    // Locking stops it; unlocking starts it again with a pass at once.
    thread.stop();
    EXPECT_FALSE(thread.running());
    EXPECT_TRUE(thread.start());
    ASSERT_TRUE(passesDone(2));
    EXPECT_EQ(calls("book_sync"), 2u);
}

TEST_F(BookSyncThreadTest, KicksDuringAPassGiveExactlyOneMorePass) {
    server.hold("book_sync");
    BookSyncThread thread(*store, record(), quick);
    ASSERT_TRUE(thread.start());
    ASSERT_TRUE(server.waitHeld("book_sync", 10000));
    for (int i = 0; i < 5; ++i) thread.kick();
    server.release("book_sync");
    ASSERT_TRUE(passesDone(2));
    std::this_thread::sleep_for(300ms);  // six pauses: a third pass would have begun
    EXPECT_EQ(calls("book_sync"), 2u);

    thread.kick();  // a kick while it waits: a pass at once
    ASSERT_TRUE(passesDone(3));
    EXPECT_EQ(calls("book_sync"), 3u);
}

TEST_F(BookSyncThreadTest, TellsNotesBeforeBookAndOnlyWhatChanged) {
    putServerContact("web-1", "Web", "web@example.org", now());
    putServerNote("web-note", "Web note", now());
    BookSyncThread thread(*store, record(), quick);
    ASSERT_TRUE(thread.start());
    ASSERT_TRUE(waitUntil(15000, [&] { return tellings().size() == 2; }));
    EXPECT_EQ(tellings(), (std::vector<std::string>{"notes", "book"}));

    // The contacts run fails, the notes run brings a change: only the notes are told of.
    server.fault("book_sync", test::KivoFault::Unavailable);
    putServerContact("web-2", "Web 2", "web2@example.org", now());
    putServerNote("web-note-2", "Web note 2", now());
    thread.kick();
    ASSERT_TRUE(waitUntil(15000, [&] { return tellings().size() == 3; }));
    EXPECT_EQ(tellings().back(), "notes");

    thread.kick();  // the contact the failed run missed comes now, and nothing else
    ASSERT_TRUE(waitUntil(15000, [&] { return tellings().size() == 4; }));
    EXPECT_EQ(tellings().back(), "book");

    // Nothing new on either side: nothing is told. (A pass has told all it will once the next one runs.)
    const size_t passes = calls("notes_sync");
    thread.kick();
    ASSERT_TRUE(passesDone(passes + 1));
    thread.kick();
    ASSERT_TRUE(passesDone(passes + 2));
    EXPECT_EQ(tellings().size(), 4u);
}

TEST_F(BookSyncThreadTest, EditsMadeWhileItRunsAllReachTheServer) {
    BookSyncThread thread(*store, record(), {1h, 1ms});
    ASSERT_TRUE(thread.start());
    Contact c;
    c.name = "Ann";
    c.email = "ann@example.org";
    c.id = store->saveContact(c);
    Note note;
    note.title = "Note";
    int64_t noteId = store->saveNote(note);
    for (int i = 1; i <= 30; ++i) {
        c.phone = std::to_string(i);
        store->saveContact(c);
        Note n = *store->note(noteId);
        n.body = std::to_string(i);
        store->saveNote(n);
        thread.kick();
        std::this_thread::sleep_for(2ms);
    }
    thread.stop();
    syncBook(*store);
    syncNotes(*store);
    std::string uid = store->contacts().at(0).uid;
    EXPECT_EQ(serverContacts().at(uid).get("phone").asString(), "30");
    EXPECT_EQ(serverNotes().at(store->note(noteId)->uid).get("body").asString(), "30");
    EXPECT_EQ(dirtyContactRows(), 0);
    EXPECT_EQ(dirtyNoteRows(), 0);
}

TEST_F(BookSyncThreadTest, StoppingDoesNotWaitOutThePause) {
    BookSyncThread thread(*store, record(), {1h, 60s});
    ASSERT_TRUE(thread.start());
    ASSERT_TRUE(passesDone(1));
    auto started = std::chrono::steady_clock::now();
    thread.stop();
    EXPECT_LT(test::secondsSince(started), 10.0);
    EXPECT_FALSE(thread.running());
}

TEST_F(BookSyncThreadTest, StoppingCutsACallUnderWayShort) {
    server.hold("book_sync");
    BookSyncThread thread(*store, record(), quick);
    ASSERT_TRUE(thread.start());
    ASSERT_TRUE(server.waitHeld("book_sync", 10000));
    thread.stop();
    EXPECT_FALSE(thread.running());
    // The server still holds its answer: the stop did not wait for it.
    EXPECT_TRUE(server.waitHeld("book_sync", 0));
    server.release("book_sync");
    EXPECT_TRUE(tellings().empty());

    // Started again, it works as before.
    ASSERT_TRUE(thread.start());
    ASSERT_TRUE(waitUntil(15000, [&] { return calls("notes_sync") >= 1; }));
}

TEST_F(BookSyncThreadTest, SaysWhenTheServerNoLongerKnowsThisPc) {
    bool unlinked = false;
    std::mutex m;
    BookSyncThread::Callbacks callbacks = record();
    callbacks.unlinked = [&] {
        std::lock_guard lock(m);
        unlinked = true;
    };
    server.revokeAll();
    BookSyncThread thread(*store, callbacks, quick);
    ASSERT_TRUE(thread.start());
    EXPECT_TRUE(waitUntil(15000, [&] {
        std::lock_guard lock(m);
        return unlinked;
    }));
    thread.stop();
}

}  // namespace
}  // namespace kivo
