// The notes' saver on its worker: a window told that a save has landed finds its result ready.

#include <atomic>
#include <chrono>
#include <thread>

#include "store/note_saver.h"
#include "tests/store/store_fixture.h"
#include "tests/support/wait_until.h"

namespace kivo::test {
namespace {

class NoteSaverTest : public StoreTest {};

TEST_F(NoteSaverTest, TheResultIsReadyWhenTheLandingIsToldOf) {
    NoteSaver saver;
    Note note;
    note.title = "Landed";
    note.body = "body";
    std::atomic<bool> told{false}, goOn{false};
    // The landing is held after it was told of, as a busy machine may hold the worker's thread there.
    saver.start(*store, note, [&] {
        told = true;
        for (int i = 0; i < 5000 && !goOn; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    ASSERT_TRUE(waitUntil(20000, [&] { return told.load(); }));
    std::optional<NoteSaved> saved = saver.take(false);
    goOn = true;
    ASSERT_TRUE(saved.has_value());
    EXPECT_TRUE(saved->error.empty());
    EXPECT_EQ(store->note(saved->id)->body, "body");
    EXPECT_FALSE(saver.busy());
}

}  // namespace
}  // namespace kivo::test
