// Several threads mixing store calls on one store, as the UI, the lanes, the watchers and the sync
// threads do: no error, no deadlock, and (in the ThreadSanitizer build) no race.

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/store/store_fixture.h"

namespace kivo::test {
namespace {

using StoreThreadsTest = StoreTest;

TEST_F(StoreThreadsTest, MixedCallsFromSeveralThreads) {
    int64_t id = addAccount();
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    auto worker = [&](int n) {
        // Each thread has its own uid range: thread 2 starts at 2000001, thread 3 at 3000001.
        // Message rows and op names therefore do not clash while a thread makes fewer than a
        // million rounds.
        uint64_t uid = static_cast<uint64_t>(n) * 1000000;
        try {
            while (!stop) {
                ++uid;
                MsgHead h;
                h.uid = uid;
                h.subject = "thread " + std::to_string(n);
                h.date = now();
                store->saveHeads(id, "INBOX", {h});
                store->heads(id, "INBOX", 50, 0);
                store->setFlags(id, "INBOX", uid, true, false, false, false);
                store->saveBody(id, "INBOX", 1, uid, std::string(2000, 'x'));
                store->body(id, "INBOX", 1, uid);
                store->setSetting("k" + std::to_string(n), std::to_string(uid));
                store->folderRoles(*store->account(id));
                Note note;
                note.title = "n";
                int64_t noteId = store->saveNote(note);
                // Notes, events and ops are not split by thread: a worker may mark, trash or
                // delete rows that another has just made. A row that is already gone must not be
                // an error.
                store->markNotesSynced(store->dirtyNotes());
                store->trashNote(noteId, true);
                store->emptyNoteTrash();
                CalEvent e;
                store->saveEvent(e);
                store->markEventsSynced(store->dirtyEvents());
                store->queueOp(id, "op" + std::to_string(uid), "flag", "{}");
                for (const auto& op : store->ops(id)) store->deleteOp(op.id);
                store->pruneCache(id, 1);
            }
        } catch (const std::exception& e) {
            // An exception leaving a thread's function would end the whole program, so it is
            // turned into a test failure here and only this worker stops.
            ADD_FAILURE() << e.what();
            ++failures;
        }
    };
    std::vector<std::thread> threads;
    for (int n = 1; n <= 4; ++n) threads.emplace_back(worker, n);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    // The workers use locals of this test by reference, so all are joined before the results are
    // read and the locals go away.
    stop = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures, 0);
    // Four threads with more than four heads means that at least one got past its first round.
    EXPECT_GT(store->heads(id, "INBOX", -1, 0).size(), 4u);
}

}  // namespace
}  // namespace kivo::test
