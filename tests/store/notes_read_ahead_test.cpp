// The notes list read ahead on a worker: handed over whole while the notes stand still, and never once any
// write the list shows has come after the read.

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "store/notes_read_ahead.h"
#include "tests/store/store_fixture.h"

namespace kivo::test {
namespace {

using NotesReadAheadTest = StoreTest;

// Waits (at most ten seconds) for the read under way to end.
bool ended(NotesReadAhead& ahead) {
    for (int i = 0; i < 1000 && !ahead.ready(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ahead.ready();
}

std::vector<std::string> titles(const std::vector<Note>& notes) {
    std::vector<std::string> out;
    for (const Note& n : notes) out.push_back(n.title + "|" + n.body + "|" + std::to_string(n.trashed));
    return out;
}

TEST_F(NotesReadAheadTest, HandsOverTheListOnlyWhileTheNotesStandStill) {
    store->setSetting("link.key", "k");  // deleted notes stay as tombstones, which the list leaves out
    auto add = [&](const std::string& title, const std::string& body) {
        Note n;
        n.title = title;
        n.body = body;
        return store->saveNote(n);
    };
    const int64_t first = add("First", "one");
    add("Second", "two");

    NotesReadAhead ahead;
    EXPECT_FALSE(ahead.take(*store));  // nothing started
    ahead.start(*store);
    std::optional<std::vector<Note>> read = ahead.take(*store);
    ASSERT_TRUE(read);
    EXPECT_EQ(titles(*read), titles(store->notes()));
    EXPECT_FALSE(ahead.take(*store));  // taken once

    Note server;
    server.uid = "from-server";
    server.title = "Synchronised";
    server.created = server.updated = now();
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"a new note", [&] { add("Third", "three"); }},
        {"an edit",
         [&] {
             Note n = *store->note(first);
             n.body = "edited";
             store->saveNote(n);
         }},
        {"to the trash", [&] { store->trashNote(first, true); }},
        {"the trash emptied", [&] { store->emptyNoteTrash(); }},
        {"deleted for good", [&] { store->deleteNote(store->notes().front().id); }},
        {"from the server", [&] { store->applyServerNote(server); }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        const std::vector<std::string> before = titles(store->notes());
        ahead.start(*store);
        ASSERT_TRUE(ended(ahead));
        change();
        ASSERT_NE(titles(store->notes()), before);
        EXPECT_FALSE(ahead.take(*store));
    }
    // A refresh after a change reads again, and the list handed over has the change; without a change it
    // keeps the list read.
    ahead.start(*store);
    ASSERT_TRUE(ahead.take(*store));
    ahead.refresh(*store);
    EXPECT_FALSE(ahead.ready());  // nothing started: nothing to refresh
    ahead.start(*store);
    ASSERT_TRUE(ended(ahead));
    ahead.refresh(*store);
    EXPECT_TRUE(ahead.ready());
    add("Fourth", "four");
    ahead.refresh(*store);
    read = ahead.take(*store);
    ASSERT_TRUE(read);
    EXPECT_EQ(titles(*read), titles(store->notes()));
}

}  // namespace
}  // namespace kivo::test
