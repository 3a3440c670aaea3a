// The notes autosave on its worker, on a real main window: the store is held busy by a connection of the
// test's own, so that a save stays under way while the user goes on typing, locks the window, closes the
// view or the window. The last edit always reaches the store, after the earlier ones; a failing save is
// reported as a save on the window's thread is.

#include <chrono>
#include <functional>
#include <thread>

#include "store/store.h"
#include "tests/views/notes/notes_fixture.h"
#include "ui/wide_text.h"

namespace kivo::test {
namespace {

class AutosaveTest : public NotesTest {
protected:
    ~AutosaveTest() override {
        if (releaser.joinable()) releaser.join();
    }

    // From here on every write of the store waits (SQLite's busy wait) until release().
    void holdStore() {
        if (!counter) countWrites();
        exec("BEGIN IMMEDIATE");
    }
    void release() { exec("COMMIT"); }
    // The same from a thread of its own a little later, for a window that waits for the save under way.
    void releaseSoon() {
        releaser = std::thread([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            sqlite3_exec(counter, "COMMIT", nullptr, nullptr, nullptr);
        });
    }

    // Types into the body and lets the autosave's timer fire.
    void typeAndWait(App& a, const std::u16string& text) {
        type(text);
        advanceHeadlessClock(kNoteSaveDelayMs);
        EXPECT_EQ(pendingTimer(a.hwnd, kNoteSaveTimer), -1);
    }

    std::thread releaser;
};

TEST_F(AutosaveTest, TheLastEditWinsOverASaveStillUnderWay) {
    App& a = unlocked();
    a.openNotes(-1);
    a.addNote({}, true);
    holdStore();
    typeAndWait(a, u"first");
    // The window goes on while the new note is written: more typing, and the next autosave falls due.
    ASSERT_TRUE(a.noteSaver.busy());
    EXPECT_EQ(a.selectedNote, 0);
    typeAndWait(a, u" second");
    EXPECT_TRUE(a.noteSaver.busy());
    EXPECT_TRUE(a.noteDirty);
    EXPECT_EQ(writes(), 0);
    release();
    // The waiting edits follow the first save once it has landed, as an update of the note it stored.
    ASSERT_TRUE(until([&] { return !a.noteSaver.busy() && !a.noteDirty; }));
    ASSERT_GT(a.selectedNote, 0);
    EXPECT_EQ(a.noteStatus, u"Saved");
    EXPECT_EQ(writes(), 2);
    const std::vector<Note> all = store().notes();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].id, a.selectedNote);
    EXPECT_EQ(all[0].body, "first second");
    EXPECT_EQ(a.currentNote()->uid, all[0].uid);
}

TEST_F(AutosaveTest, LockingClosingAndQuittingStoreTheLastEditAfterTheSaveUnderWay) {
    const struct {
        const char* what;
        std::function<void(App&)> leave;
    } ways[] = {
        {"the PIN screen", [](App& a) { a.lock(); }},
        {"closing the view", [](App& a) { a.closeNotes(); }},
        {"closing the window", [](App& a) { destroyNativeWindow(a.hwnd); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        const Note n = stored("N", "");
        App& a = unlocked();
        a.openNotes(n.id);
        a.focusArea(&a.noteBody);
        holdStore();
        typeAndWait(a, u"under way");
        ASSERT_TRUE(a.noteSaver.busy());
        type(u", then more");
        releaseSoon();
        way.leave(a);
        releaser.join();
        EXPECT_EQ(store().note(n.id)->body, "under way, then more");
        EXPECT_FALSE(a.noteSaver.busy());
        sqlite3_close(counter);
        counter = nullptr;
        store().deleteNote(n.id);
    }
}

TEST_F(AutosaveTest, ALongPasteIsStoredWholeAndEditedAfter) {
    App& a = unlocked();
    const Note n = stored("Long", "");
    a.openNotes(n.id);
    a.focusArea(&a.noteBody);
    std::string pasted;
    for (int i = 0; pasted.size() < (600u << 10); ++i)
        pasted += "Line " + std::to_string(i) + " of the paste\n";
    ASSERT_TRUE(a.noteBody.insertUtf8(pasted, false));
    a.onAreaChanged(&a.noteBody);
    for (const std::string& more : {std::string("one"), std::string(" two")}) {
        typeAndWait(a, toWide(more));
        pasted += more;
        ASSERT_TRUE(until([&] { return !a.noteSaver.busy(); }));
        EXPECT_EQ(a.noteStatus, u"Saved");
        EXPECT_EQ(store().note(n.id)->body, pasted);
    }
}

TEST_F(AutosaveTest, AFailingSaveOnTheWorkerIsReportedAndTriedAgain) {
    App& a = unlocked();
    const Note n = stored("Draft", "");
    a.openNotes(n.id);
    a.focusArea(&a.noteBody);
    failWrites(true);
    typeAndWait(a, u"precious words");
    ASSERT_TRUE(until([&] { return !a.noteSaver.busy(); }));
    expectNotSaved(a, n.id);
    failWrites(false);
    typeAndWait(a, u"!");
    ASSERT_TRUE(until([&] { return !a.noteSaver.busy(); }));
    EXPECT_EQ(a.noteStatus, u"Saved");
    EXPECT_EQ(store().note(n.id)->body, "precious words!");
}

}  // namespace
}  // namespace kivo::test
