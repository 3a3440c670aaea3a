// Notes: saving, the trash, deleting for good, and the sync bookkeeping.

#include <algorithm>
#include <functional>
#include <map>

#include "tests/store/store_fixture.h"

namespace kivo::test {
namespace {

// Checks the life of a note from saving through the trash to its final removal, and how it is kept
// in step with a server. A push takes dirtyNotes, sends them and hands the same copies to
// markNotesSynced, which settles a note only if its update time has not moved since. Deleting
// therefore depends on the link.key setting: without it the row goes at once, with it a purged row
// stays until the deletion has been sent. Changes in the other direction arrive through
// applyServerNote.
class StoreNotesTest : public StoreTest {
protected:
    int64_t add(const std::string& title) {
        Note n;
        n.title = title;
        return store->saveNote(n);
    }
    // A missing row reads as 0, so count(*) is used to show that a note is really gone.
    int64_t column(const std::string& col, int64_t id) {
        return raw().number("SELECT " + col + " FROM notes WHERE id=" + std::to_string(id));
    }
};

TEST_F(StoreNotesTest, SavesRaiseUpdatedAndStayDirtyUntilSent) {
    int64_t id = add("First");
    Note n = *store->note(id);
    EXPECT_EQ(n.uid.size(), 24u);
    EXPECT_EQ(n.created, n.updated);
    EXPECT_NEAR(static_cast<double>(n.updated), static_cast<double>(now()), 5);
    EXPECT_EQ(n.trashed, 0);
    EXPECT_EQ(column("dirty", id), 1);

    // This copy stands for a push under way while the note is edited again.
    auto sent = store->dirtyNotes();
    n.body = "edited during the push";
    store->saveNote(n);
    // The stamp goes up by one even within the same second, otherwise the edit could not be told
    // from the copy being sent.
    EXPECT_EQ(store->note(id)->updated, sent[0].updated + 1);
    // The copy carries the older stamp, so the note stays dirty and the edit goes out with the
    // next push.
    store->markNotesSynced(sent);
    EXPECT_EQ(column("dirty", id), 1);
    store->markNotesSynced(store->dirtyNotes());
    EXPECT_EQ(column("dirty", id), 0);

    const int64_t ahead = now() + 1000;  // ahead of the clock, read once: a second may tick meanwhile
    raw().exec("UPDATE notes SET updated=" + std::to_string(ahead));
    store->trashNote(id, false);  // not in the trash: still a change
    // The clock is behind the stored time, so the stamp grows from the stored value instead of
    // falling back.
    EXPECT_EQ(store->note(id)->updated, ahead + 1);
    EXPECT_EQ(column("dirty", id), 1);
}

TEST_F(StoreNotesTest, ListsSkipPurgedNotesNewestFirst) {
    int64_t a = add("a"), b = add("b"), c = add("c");
    raw().exec("UPDATE notes SET updated=100");
    raw().exec("UPDATE notes SET updated=200 WHERE id=" + std::to_string(a));
    // Makes the later delete leave a purged row, which the list then has to skip.
    store->setSetting("link.key", "k");
    store->trashNote(b, true);
    // Trashing raised the stamp, so it is set back to keep b behind a. A trashed note is still
    // listed.
    raw().exec("UPDATE notes SET updated=100 WHERE id=" + std::to_string(b));
    store->deleteNote(c);
    std::vector<int64_t> order;
    for (const auto& n : store->notes()) order.push_back(n.id);
    EXPECT_EQ(order, (std::vector<int64_t>{a, b}));
    EXPECT_FALSE(store->note(c));
    EXPECT_GT(store->note(b)->trashed, 0);
}

// Update times shuffled with ties among a dozen notes (and a tombstone between them): newest first, the
// higher id first at equal times, and every note whole, its text with its own id.
TEST_F(StoreNotesTest, ListsShuffledNotesInOrderAndWhole) {
    std::vector<std::pair<int64_t, int64_t>> expected;  // (updated, id)
    std::map<int64_t, std::string> titles;
    store->setSetting("link.key", "k");
    for (int i = 0; i < 12; ++i) {
        const int64_t id = add("note " + std::to_string(i));
        titles[id] = "note " + std::to_string(i);
        // The twelve notes get seven different times, with five pairs tied. Notes 4 and 11 both
        // get 1060, so 11 comes first and 4 second.
        const int64_t updated = 1000 + (i * 5) % 7 * 10;
        // Written directly because saveNote sets the update time itself.
        raw().exec("UPDATE notes SET body='body " + std::to_string(id) +
                   "',updated=" + std::to_string(updated) + " WHERE id=" + std::to_string(id));
        if (i == 6) {
            store->deleteNote(id);
            continue;
        }
        expected.emplace_back(updated, id);
    }
    // Sorting the pairs in descending order compares times first and then ids, which is the order
    // expected of notes().
    std::sort(expected.begin(), expected.end(), std::greater<>());
    std::vector<std::pair<int64_t, int64_t>> listed;
    for (const Note& n : store->notes()) {
        listed.emplace_back(n.updated, n.id);
        EXPECT_EQ(n.body, "body " + std::to_string(n.id));
        EXPECT_EQ(n.title, titles[n.id]);
    }
    EXPECT_EQ(listed, expected);
}

TEST_F(StoreNotesTest, DeletingForGoodAndEmptyingTheTrash) {
    int64_t plain = add("plain");
    store->deleteNote(plain);
    EXPECT_EQ(column("count(*)", plain), 0);

    store->setSetting("link.key", "k");
    int64_t linked = add("linked");
    auto sent = store->dirtyNotes();  // a push of the live note begins
    store->deleteNote(linked);
    // The deletion counts as a change of its own, with a stamp one above that of the copy being
    // sent.
    EXPECT_EQ(store->dirtyNotes().at(0).updated, sent[0].updated + 1);
    store->markNotesSynced(sent);  // the server has the live note, not the deletion
    EXPECT_EQ(column("count(*)", linked), 1);
    auto tomb = store->dirtyNotes();
    ASSERT_EQ(tomb.size(), 1u);
    EXPECT_TRUE(tomb[0].purged);
    // The text is wiped at once; what remains is there to report the deletion.
    EXPECT_EQ(tomb[0].title, "");
    // Now the stamps match and the deletion has been sent, so the row itself is removed.
    store->markNotesSynced(tomb);
    EXPECT_EQ(column("count(*)", linked), 0);

    EXPECT_EQ(store->emptyNoteTrash(), 0);
    int64_t old = add("old"), recent = add("recent"), kept = add("kept");
    store->trashNote(old, true);
    store->trashNote(recent, true);
    raw().exec("UPDATE notes SET trashed=" + std::to_string(now() - 31 * kDay) +
               " WHERE id=" + std::to_string(old));
    raw().exec("UPDATE notes SET trashed=" + std::to_string(now() - 29 * kDay) +
               " WHERE id=" + std::to_string(recent));
    // With a limit of 30 days, the note trashed 31 days ago is purged and the one from 29 days ago
    // stays.
    store->purgeTrashedNotes(30);
    EXPECT_EQ(column("purged", old), 1);
    EXPECT_EQ(column("purged", recent), 0);
    EXPECT_EQ(store->emptyNoteTrash(), 1);  // the tombstone is skipped
    EXPECT_EQ(column("purged", recent), 1);
    EXPECT_EQ(column("purged", kept), 0);
}

TEST_F(StoreNotesTest, ServerChangesNeverOverwriteADirtyRow) {
    Note server;
    server.uid = "n1";
    server.title = "From server";
    server.created = 10;
    server.updated = 20;
    EXPECT_TRUE(store->applyServerNote(server));
    EXPECT_EQ(store->dirtyNotes().size(), 0u);
    server.updated = 30;
    // The result tells whether anything but the update time changed.
    EXPECT_FALSE(store->applyServerNote(server));  // same text: only the stamp moves
    int64_t id = store->notes().at(0).id;
    EXPECT_EQ(store->note(id)->updated, 30);
    server.trashed = 40;
    EXPECT_TRUE(store->applyServerNote(server));
    EXPECT_EQ(store->note(id)->trashed, 40);

    Note local = *store->note(id);
    local.title = "Local edit";
    store->saveNote(local);
    server.title = "Server edit";
    // The local edit is unsent, so the server's title is refused.
    EXPECT_FALSE(store->applyServerNote(server));
    EXPECT_EQ(store->note(id)->title, "Local edit");

    // Once the edit counts as sent, the row accepts server changes again.
    store->markNotesSynced(store->dirtyNotes());
    server.purged = true;
    EXPECT_TRUE(store->applyServerNote(server));
    EXPECT_FALSE(store->note(id));
    server.uid = "unknown";
    // A deletion of a note not held here changes nothing and leaves no row behind.
    EXPECT_FALSE(store->applyServerNote(server));
    EXPECT_TRUE(store->notes().empty());
}

}  // namespace
}  // namespace kivo::test
