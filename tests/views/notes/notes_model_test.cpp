// The notes view's model on a real main window: opening, the list and its search, selecting, adding,
// saving, the Trash, deleting for good and what a synchronisation brings.

#include <glib.h>

#include "platform/keys.h"
#include "store/store.h"
#include "tests/views/notes/notes_fixture.h"

namespace kivo::test {
namespace {

using ModelTest = NotesTest;

TEST_F(ModelTest, OpensWithTheRememberedNoteOrTheFirstOne) {
    App& a = unlocked();
    a.openNotes(-1);
    EXPECT_TRUE(a.notesOpen);
    EXPECT_EQ(store().getSetting("ui_notes", ""), "1");
    EXPECT_EQ(a.selectedNote, -1);
    EXPECT_TRUE(a.noteTitle.text.empty());
    EXPECT_TRUE(a.noteBody.text.empty());
    a.closeNotes();

    const Note older = stored("Older", "a");
    const Note newer = stored("Newer", "b");
    a.openNotes(-1);
    EXPECT_EQ(a.selectedNote, newer.id);
    EXPECT_EQ(a.noteTitle.text, u"Newer");
    EXPECT_EQ(a.focusedField, nullptr);
    a.selectNote(older.id);
    a.closeNotes();
    EXPECT_EQ(store().getSetting("ui_notes", ""), "0");
    a.openNotes(-1);
    EXPECT_EQ(a.selectedNote, older.id);

    // A new note is not selected again after closing; nothing of it stays.
    a.addNote({}, false);
    EXPECT_EQ(a.selectedNote, 0);
    a.closeNotes();
    EXPECT_EQ(a.selectedNote, -1);
    EXPECT_EQ(a.noteList.size(), 2u);

    // The Trash on show and a remembered note outside it: the Trash's first note is taken.
    const Note binned = stored("Binned", "", 1);
    a.notesTrashView = true;
    a.selectedNote = older.id;
    a.openNotes(-1);
    EXPECT_EQ(a.selectedNote, binned.id);

    // Opening another view closes this one; the setting follows the view after an unlock.
    a.openTasks();
    EXPECT_FALSE(a.notesOpen);
    a.openNotes(-1);
    a.lock();
    a.afterUnlock();
    EXPECT_TRUE(a.notesOpen);
}

// The list read ahead after the unlock serves the first opening, unless a note changed after it was read.
TEST_F(ModelTest, TheFirstOpeningTakesTheListReadAheadWhileItStillHolds) {
    stored("Before the unlock", "a");
    App& a = unlocked();
    ASSERT_TRUE(until([&] { return a.notesAhead.ready(); }));
    stored("Synchronised meanwhile", "b");
    a.openNotes(-1);
    EXPECT_EQ(titles(a.visibleNotes()),
              (std::vector<std::string>{"Synchronised meanwhile", "Before the unlock"}));
    EXPECT_FALSE(a.notesAhead.ready());
    a.closeNotes();
    a.lock();
    a.afterUnlock();  // the view has its list: nothing is read ahead again
    EXPECT_FALSE(a.notesAhead.ready());
}

TEST_F(ModelTest, TheListShowsNotesOrTrashNarrowedBySearch) {
    App& a = unlocked();
    Note mailNote;
    mailNote.title = "Follow up";
    mailNote.mail = R"({"acct":0,"from":"Dana <dana@example.test>","subject":"Quarterly BUDGET"})";
    store().saveNote(mailNote);
    stored("Budget draft", "numbers");
    stored("Shopping", "milk, budget eggs", 1);
    stored("Old plan", "nothing", 1);
    a.openNotes(-1);
    struct Case {
        bool trash;
        std::u16string search;
        std::vector<std::string> titles;
    } cases[] = {
        {false, u"", {"Budget draft", "Follow up"}},
        {false, u"  budget ", {"Budget draft", "Follow up"}},
        {false, u"DANA@", {"Follow up"}},  // the linked mail's sender
        {false, u"milk", {}},
        {true, u"", {"Old plan", "Shopping"}},
        {true, u"BUDGET", {"Shopping"}},
        {true, u"dana", {}},
    };
    for (const Case& c : cases) {
        a.notesTrashView = c.trash;
        a.noteSearch.setText(c.search);
        EXPECT_EQ(titles(a.visibleNotes()), c.titles) << c.trash;
    }
}

TEST_F(ModelTest, SelectingAddingAndSaving) {
    countWrites();
    App& a = unlocked();
    const Note kept = stored("Kept", "body");
    a.openNotes(-1);
    const int before = writes();

    // A new note of blanks gives way when another is selected; nothing is stored.
    a.addNote({}, false);
    EXPECT_EQ(a.focusedField, &a.noteTitle);
    a.noteBody.setText(u"  \n\t");
    a.onNoteEdited();
    a.selectNote(kept.id);
    EXPECT_EQ(a.noteList.size(), 1u);
    EXPECT_EQ(writes(), before);

    // One with text is stored on the way and stays.
    a.addNote({}, false);
    a.noteTitle.setText(u"Fresh");
    a.onNoteEdited();
    a.selectNote(kept.id);
    ASSERT_EQ(a.noteList.size(), 2u);
    EXPECT_EQ(writes(), before + 1);
    EXPECT_EQ(store().notes().front().title, "Fresh");
    EXPECT_EQ(a.noteStatus, u"");  // cleared by the selection

    // Selecting the selected note again saves nothing but reloads the editors.
    a.noteTitle.setText(u"typed, not yet taken");
    a.selectNote(kept.id);
    EXPECT_EQ(a.noteTitle.text, u"Kept");
    EXPECT_EQ(writes(), before + 1);

    // A note with a title is stored at once and keeps its selection under its new id.
    Note titled;
    titled.title = "From mail";
    titled.mail = R"({"subject":"From mail"})";
    a.addNote(titled, true);
    EXPECT_GT(a.selectedNote, 0);
    EXPECT_EQ(a.noteStatus, u"Saved");
    EXPECT_EQ(a.focusedArea, &a.noteBody);
    EXPECT_EQ(store().note(a.selectedNote)->mail, titled.mail);
    EXPECT_FALSE(a.currentNote()->uid.empty());
}

TEST_F(ModelTest, AFailedSaveKeepsTheEditsAndTriesAgain) {
    App& a = unlocked();
    const Note n = stored("Draft", "");
    a.openNotes(-1);
    failWrites(true);
    a.noteBody.setText(u"precious words");
    a.onNoteEdited();
    a.saveNoteNow();
    expectNotSaved(a, n.id);
    failWrites(false);
    a.saveNoteNow();
    EXPECT_EQ(a.noteStatus, u"Saved");
    EXPECT_EQ(store().note(n.id)->body, "precious words");
}

TEST_F(ModelTest, ADamagedNoteIsShownAndEditedWithReplacementCharacters) {
    // A row as a damaged store or another program left it: a NUL and ill-formed UTF-8 in title and body.
    const Note n = stored("T", "");
    countWrites();
    exec(("UPDATE notes SET title=CAST(X'54004E' AS TEXT), body=CAST(X'6100620A63FF64' AS TEXT) WHERE id=" +
          std::to_string(n.id))
             .c_str());
    // Every warning and critical GLib, GTK or Pango would log while the note is shown and edited.
    std::vector<std::string> logged;
    const GLogFunc before = g_log_set_default_handler(
        [](const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer into) {
            if (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING))
                static_cast<std::vector<std::string>*>(into)->push_back(std::string(domain ? domain : "") +
                                                                        ": " + message);
        },
        &logged);
    App& a = unlocked();
    a.openNotes(n.id);
    a.focusField(&a.noteTitle);
    paint();
    a.focusArea(&a.noteBody);
    a.noteBody.setCaret(a.noteBody.text.size(), false);
    paint();
    const std::u16string r = u"\uFFFD";
    EXPECT_EQ(a.noteTitle.text, u"T" + r + u"N");
    EXPECT_EQ(a.noteBody.text, u"a" + r + u"b\nc" + r + u"d");
    type(u"!");
    paint();
    a.saveNoteNow();
    g_log_set_default_handler(before, nullptr);
    EXPECT_TRUE(logged.empty()) << logged.front();
    // What was shown is what is stored, with the edit: nothing the user did not touch changed unseen.
    const std::string stored = "\xEF\xBF\xBD";
    EXPECT_EQ(store().note(n.id)->body, "a" + stored + "b\nc" + stored + "d!");
    EXPECT_EQ(store().note(n.id)->title, "T" + stored + "N");
}

TEST_F(ModelTest, TrashRestoreAndDeleteForever) {
    App& a = unlocked();
    const Note one = stored("One", "");
    const Note two = stored("Two", "");
    a.openNotes(-1);
    ASSERT_EQ(a.selectedNote, two.id);
    a.trashNote(true);
    EXPECT_NE(store().note(two.id)->trashed, 0);
    EXPECT_EQ(a.selectedNote, one.id);
    EXPECT_EQ(a.toastText, u"Note moved to Trash (kept 30 days)");

    // The new note is dropped, not stored, with the same words.
    a.addNote({}, false);
    a.trashNote(true);
    EXPECT_EQ(store().notes().size(), 2u);
    EXPECT_EQ(a.toastText, u"Note moved to Trash (kept 30 days)");

    a.showNotesOrTrash(true);
    EXPECT_EQ(a.selectedNote, two.id);
    a.trashNote(false);
    EXPECT_EQ(store().note(two.id)->trashed, 0);
    EXPECT_EQ(a.toastText, u"Note restored");
    EXPECT_EQ(a.selectedNote, -1);  // the Trash is empty now

    a.showNotesOrTrash(false);
    a.selectNote(two.id);
    a.trashNote(true);
    a.showNotesOrTrash(true);
    answerBoxes(BoxAnswer::cancel);
    a.purgeNote();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "Delete \u201cTwo\u201d forever?\n\nThis can't be undone.");
    EXPECT_EQ(asked[0].icon, BoxIcon::warning);
    EXPECT_EQ(asked[0].buttons, BoxButtons::okCancel);
    EXPECT_EQ(asked[0].defaultAnswer, BoxAnswer::cancel);
    EXPECT_EQ(asked[0].caption, "Kivo");
    EXPECT_TRUE(store().note(two.id));
    answerBoxes(BoxAnswer::ok);
    a.purgeNote();
    EXPECT_FALSE(store().note(two.id));
    EXPECT_EQ(a.selectedNote, -1);
}

TEST_F(ModelTest, EmptyingTheTrashCountsEveryNoteInIt) {
    App& a = unlocked();
    stored("Keep", "");
    stored("Gone", "", 1);
    a.openNotes(-1);
    answerBoxes(BoxAnswer::ok);
    a.emptyNotesTrash();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "Delete 1 note in Trash forever?\n\nThis can't be undone.");
    stored("A", "", 1);
    stored("B", "", 1);
    a.reloadNotes();
    a.notesTrashView = true;
    a.noteSearch.setText(u"A");  // the question counts them all, not only those found
    answerBoxes(BoxAnswer::cancel);
    a.emptyNotesTrash();
    EXPECT_EQ(asked.back().text, "Delete 2 notes in Trash forever?\n\nThis can't be undone.");
    EXPECT_EQ(store().notes().size(), 3u);
    answerBoxes(BoxAnswer::ok);
    a.emptyNotesTrash();
    EXPECT_EQ(store().notes().size(), 1u);
    EXPECT_EQ(a.selectedNote, -1);
    asked.clear();
    a.emptyNotesTrash();  // nothing to ask about
    EXPECT_TRUE(asked.empty());
}

TEST_F(ModelTest, ASyncResultWhileEditingOrNot) {
    App& a = unlocked();
    const Note n = stored("Shared", "hello world");
    const Note other = stored("Other", "");
    a.openNotes(-1);
    a.selectNote(n.id);
    a.noteBody.setCaret(11, false);

    // Not editing: the editors take the new version, the caret no further than its end.
    Note changed = *store().note(n.id);
    changed.title = "Shared (edited elsewhere)";
    changed.body = "hi";
    store().saveNote(changed);
    a.notesChanged();
    EXPECT_EQ(a.noteTitle.text, u"Shared (edited elsewhere)");
    EXPECT_EQ(a.noteBody.text, u"hi");
    EXPECT_EQ(a.noteBody.caret, 2u);

    // Editing: the editors keep what is typed, and the next save puts it over the new version.
    a.focusArea(&a.noteBody);
    a.noteBody.setText(u"mine");
    a.onNoteEdited();
    changed.body = "theirs";
    store().saveNote(changed);
    a.notesChanged();
    EXPECT_EQ(a.noteBody.text, u"mine");
    a.saveNoteNow();
    EXPECT_EQ(store().note(n.id)->body, "mine");

    // Deleted elsewhere while shown and not edited: the first note takes its place.
    a.focusArea(nullptr);
    store().deleteNote(n.id);
    a.notesChanged();
    EXPECT_EQ(a.selectedNote, other.id);

    // Edits to a note deleted elsewhere are kept as a note of their own.
    a.noteBody.setText(u"still typing");
    a.onNoteEdited();
    store().deleteNote(other.id);
    a.notesChanged();
    a.saveNoteNow();
    ASSERT_EQ(store().notes().size(), 1u);
    EXPECT_EQ(store().notes().front().body, "still typing");
    EXPECT_EQ(a.selectedNote, store().notes().front().id);

    // With the view closed nothing happens until it opens.
    a.closeNotes();
    stored("Later", "");
    a.notesChanged();
    EXPECT_EQ(a.noteList.size(), 1u);
}

}  // namespace
}  // namespace kivo::test
