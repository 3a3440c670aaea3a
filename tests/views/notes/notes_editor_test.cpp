// The note editors on a real main window: typing saves once, 800 ms after the last key (on the window's
// manual clock), on a worker; the keys the editors and the search box hand to the view; nothing typed is lost
// to the PIN screen or to closing the window.

#include "platform/keys.h"
#include "store/store.h"
#include "tests/views/notes/notes_fixture.h"

namespace kivo::test {
namespace {

using EditorTest = NotesTest;

TEST_F(EditorTest, ABurstOfTypingIsOneWrite800msAfterTheLastKey) {
    countWrites();
    App& a = unlocked();
    a.openNotes(-1);
    a.addNote({}, false);
    const int before = writes();
    for (char16_t c : std::u16string(u"Hello")) {
        type(std::u16string(1, c));
        advanceHeadlessClock(500);
    }
    EXPECT_EQ(writes(), before);
    EXPECT_EQ(a.noteList.front().title, "Hello");  // the note takes the text at once
    EXPECT_TRUE(a.noteDirty);
    advanceHeadlessClock(299);
    EXPECT_EQ(writes(), before);
    advanceHeadlessClock(1);
    // Written on the autosave's worker, and taken in by the window once it has landed.
    ASSERT_TRUE(until([&] { return !a.noteSaver.busy(); }));
    EXPECT_EQ(writes(), before + 1);
    EXPECT_GT(a.selectedNote, 0);
    EXPECT_EQ(a.noteStatus, u"Saved");
    EXPECT_EQ(pendingTimer(a.hwnd, kNoteSaveTimer), -1);
    advanceHeadlessClock(5000);
    EXPECT_EQ(writes(), before + 1);

    // A blank new note is never stored, however long it waits.
    a.addNote({}, true);
    type(u"   \n\n  ");
    advanceHeadlessClock(2000);
    EXPECT_EQ(writes(), before + 1);
    EXPECT_EQ(a.selectedNote, 0);
}

TEST_F(EditorTest, TheTitleTakesOneLineOf900BytesAndTrashedNotesDoNotChange) {
    App& a = unlocked();
    const Note n = stored("T", "");
    a.openNotes(-1);
    a.noteTitle.text = u"pasted\nlines";  // as an owner may assign it
    a.onNoteEdited();
    a.saveNoteNow();
    EXPECT_EQ(store().note(n.id)->title, "pasted lines");
    a.noteTitle.setText(std::u16string(1000, u'a'));
    a.onNoteEdited();
    a.saveNoteNow();
    EXPECT_EQ(store().note(n.id)->title, std::string(900, 'a'));

    a.trashNote(true);
    a.showNotesOrTrash(true);
    ASSERT_EQ(a.selectedNote, n.id);
    a.noteBody.setText(u"changed");
    a.onNoteEdited();
    EXPECT_FALSE(a.noteDirty);
    EXPECT_EQ(a.currentNote()->body, "");
}

TEST_F(EditorTest, KeysOfTheEditorsAndTheSearchBox) {
    countWrites();
    App& a = unlocked();
    const Note first = stored("First", "line one\nline two");
    stored("Second", "");
    a.openNotes(-1);
    a.selectNote(first.id);
    // The title hands Enter, TAB and Down to the body, caret at its start; Esc leaves it.
    for (int k : {kKeyEnter, kKeyTab, kKeyDown}) {
        a.focusField(&a.noteTitle);
        key(k);
        EXPECT_EQ(a.focusedArea, &a.noteBody) << k;
        EXPECT_EQ(a.noteBody.caret, 0u);
    }
    a.focusField(&a.noteTitle);
    key(kKeyEscape);
    EXPECT_EQ(a.focusedField, nullptr);

    // Up in the body's first line moves the caret; only at its very start does it go to the title.
    a.focusArea(&a.noteBody);
    a.noteBody.setCaret(4, false);
    paint();
    key(kKeyUp);
    EXPECT_EQ(a.focusedArea, &a.noteBody);
    EXPECT_LT(a.noteBody.caret, 4u);
    a.noteBody.setCaret(0, false);
    key(kKeyUp);
    EXPECT_EQ(a.focusedField, &a.noteTitle);
    a.focusArea(&a.noteBody);
    a.noteBody.setCaret(0, false);

    // Esc and Ctrl+S in the body save at once.
    a.focusArea(&a.noteBody);
    type(u"X");
    const int before = writes();
    key('S', true);
    EXPECT_EQ(writes(), before + 1);
    EXPECT_EQ(a.focusedArea, &a.noteBody);
    type(u"Y");
    key(kKeyEscape);
    EXPECT_EQ(writes(), before + 2);
    EXPECT_EQ(a.focusedArea, nullptr);
    EXPECT_EQ(store().note(first.id)->body, "XYline one\nline two");

    // The search box: typing narrows, Enter takes the first found, Esc clears.
    a.focusField(&a.noteSearch);
    type(u"seco");
    ASSERT_EQ(a.visibleNotes().size(), 1u);
    key(kKeyEnter);
    EXPECT_EQ(a.noteTitle.text, u"Second");
    EXPECT_EQ(a.focusedField, nullptr);
    a.focusField(&a.noteSearch);
    key(kKeyEscape);
    EXPECT_TRUE(a.noteSearch.text.empty());
    EXPECT_EQ(a.focusedField, nullptr);
}

TEST_F(EditorTest, LockingAndClosingTheWindowSaveWhatWasTyped) {
    App& a = unlocked();
    const Note n = stored("N", "");
    a.openNotes(-1);
    a.focusArea(&a.noteBody);
    type(u"before the lock");
    a.lock();
    EXPECT_EQ(store().note(n.id)->body, "before the lock");
    a.afterUnlock();
    a.openNotes(-1);
    a.focusArea(&a.noteBody);
    type(u"! ");
    destroyNativeWindow(a.hwnd);
    EXPECT_EQ(store().note(n.id)->body, "! before the lock");
}

TEST_F(EditorTest, TheCalendarTickMovesOnlyWhileTheCalendarIsShownAndUnlocked) {
    App& a = unlocked();
    a.showCalendarAt(0, -1);
    const uint64_t tick = a.calendarTick;
    advanceHeadlessClock(kReminderEveryMs);
    EXPECT_EQ(a.calendarTick, tick + 1);
    a.lock();
    advanceHeadlessClock(kReminderEveryMs);
    EXPECT_EQ(a.calendarTick, tick + 1);
}

}  // namespace
}  // namespace kivo::test
