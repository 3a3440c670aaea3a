// The notes view's model on the main window: opening and closing the view, the list (stored notes, Trash
// included, and at most one new note that is not stored yet), the notes the list shows for the Trash and
// the search, the selection, and every change that reaches the store: saving, the Trash, deleting for good
// and taking in what the synchronisation brought. Everything runs on the UI thread.

#include <algorithm>
#include <ctime>
#include <optional>

#include "app/app.h"
#include "platform/message_box.h"
#include "store/store.h"
#include "ui/wide_text.h"
#include "views/notes/note_text.h"

namespace kivo {

namespace {

int64_t unixNow() {
    return static_cast<int64_t>(std::time(nullptr));
}

// The delete questions: OK and Cancel with Cancel pressed by Enter, under a warning.
bool confirmDelete(WindowHandle owner, const std::string& text) {
    return askOkCancel(owner, text, BoxIcon::warning, BoxAnswer::cancel);
}

void dropNewNotes(std::vector<Note>& list) {
    std::erase_if(list, [](const Note& n) { return n.id == 0; });
}

}  // namespace

void App::openNotes(int64_t noteId) {
    if (locked) return;
    if (sheet != kSheetNone) closeSheet();
    if (calOpen) closeCalendar();
    if (tasksOpen) closeTasks();
    if (!notesOpen) {
        notesOpen = true;
        db.setSetting("ui_notes", "1");
        reloadNotes();
        notesScroll = 0;
        kickBookSync();
    }
    if (noteId > 0) selectedNote = noteId;
    // The note selected last time comes back when the list on show (notes or Trash) holds it.
    Note* kept = selectedNote >= 0 ? currentNote() : nullptr;
    if (!kept || (kept->trashed != 0) != notesTrashView) {
        selectedNote = -1;
        std::vector<Note*> shown = visibleNotes();
        if (!shown.empty()) selectedNote = shown.front()->id;
    }
    selectNote(selectedNote);
    focusField(nullptr);
    invalidate();
}

void App::closeNotes() {
    saveNoteNow();
    notesOpen = false;
    db.setSetting("ui_notes", "0");
    focusField(nullptr);
    // Only a blank new note, or one whose save failed, can still be unstored here.
    dropNewNotes(noteList);
    if (selectedNote == 0) selectedNote = -1;
    invalidate();
}

void App::reloadNotes() {
    // A save under way lands first: the store is then read with it, and the note it stored has its id.
    landNoteSave();
    // The selected note's version in memory outlives the reload while it has unsaved edits, or while it is
    // the new note that is not stored yet.
    std::optional<Note> kept;
    if ((noteDirty && selectedNote >= 0) || (!noteDirty && selectedNote == 0))
        if (Note* n = currentNote()) kept = *n;
    if (std::optional<std::vector<Note>> ahead = notesAhead.take(db))
        noteList = std::move(*ahead);
    else
        noteList = db.notes();
    noteBodyCopy.reset();
    if (!kept) return;
    for (Note& n : noteList) {
        if (n.id == kept->id) {
            n = *kept;
            return;
        }
    }
    // Unsaved edits of a note deleted elsewhere stay too: the next save stores them as a note again.
    if (kept->id == 0 || noteDirty) noteList.insert(noteList.begin(), *kept);
}

std::vector<Note*> App::visibleNotes() {
    const NoteSearch search(noteSearch.text);
    std::vector<Note*> shown;
    for (Note& n : noteList)
        if ((n.trashed != 0) == notesTrashView && search.matches(n)) shown.push_back(&n);
    return shown;
}

Note* App::currentNote() {
    if (selectedNote < 0) return nullptr;
    for (Note& n : noteList)
        if (n.id == selectedNote) return &n;
    return nullptr;
}

void App::selectNote(int64_t id) {
    if (id != selectedNote) saveNoteNow();
    if (id != 0) std::erase_if(noteList, [](const Note& n) { return isEmptyDraft(n); });
    noteStatus.clear();
    selectedNote = id;
    const Note* note = currentNote();
    noteTitle.setText(note ? toWide(note->title) : std::u16string());
    noteTitle.hint = u"Title";
    noteBody.setText(note ? toWide(note->body) : std::u16string());
    noteBodyCopy.reset();
    noteBody.hint = u"Start writing\u2026";
    invalidate();
}

void App::addNote(Note note, bool focusBody) {
    saveNoteNow();
    dropNewNotes(noteList);
    note.id = 0;
    note.created = note.updated = unixNow();
    noteList.insert(noteList.begin(), std::move(note));
    notesTrashView = false;
    noteSearch.setText({});
    notesScroll = 0;
    selectNote(0);
    const Note& added = noteList.front();
    if (!added.title.empty() || !added.mail.empty()) {
        // A note with a title from its mail is stored at once and gets its id.
        noteDirty = true;
        saveNoteNow();
    }
    if (focusBody) {
        focusArea(&noteBody);
        noteBody.setCaret(noteBody.text.size(), false);
    } else {
        focusField(&noteTitle);
    }
    invalidate();
}

void App::saveNoteNow() {
    if (hwnd) killWindowTimer(hwnd, kNoteSaveTimer);
    // A save still under way on the autosave's worker lands first: what is stored here comes after it and
    // is never overwritten by it.
    noteSaveWaiting = false;
    landNoteSave();
    if (!noteDirty) return;
    noteDirty = false;
    Note* note = currentNote();
    if (!note || isEmptyDraft(*note)) return;
    applyNoteSave(storeNote(db, *note));
}

void App::applyNoteSave(const NoteSaved& saved) {
    if (!saved.error.empty()) {
        // The edits stay in memory: the next edit or save tries again.
        noteDirty = true;
        noteStatus = u"Not saved";
        toast(toWide(saved.error), true);
        invalidate();
        return;
    }
    // The note keeps its place in the list while its save runs: every change of the list or the selection
    // lets a save under way land first.
    for (Note& n : noteList) {
        if (n.id != saved.was) continue;
        n.id = saved.id;
        if (saved.readBack) {
            n.updated = saved.updated;
            n.uid = saved.uid;
        }
        break;
    }
    if (selectedNote == saved.was) selectedNote = saved.id;
    // Edits made while it was stored on the worker are not in it.
    if (!noteDirty) noteStatus = u"Saved";
    kickBookSync();
    invalidate();
}

void App::trashNote(bool toTrash) {
    saveNoteNow();
    Note* note = currentNote();
    if (!note) return;
    if (note->id != 0) {
        db.trashNote(note->id, toTrash);
        kickBookSync();
    } else {
        // The new note is only dropped: nothing of it was stored.
        dropNewNotes(noteList);
    }
    reloadNotes();
    std::vector<Note*> shown = visibleNotes();
    selectedNote = shown.empty() ? -1 : shown.front()->id;
    selectNote(selectedNote);
    toast(toTrash ? u"Note moved to Trash (kept 30 days)" : u"Note restored", false);
}

void App::purgeNote() {
    const Note* note = currentNote();
    if (!note || note->id == 0) return;
    const int64_t id = note->id;
    if (!confirmDelete(hwnd, "Delete \u201c" + toUtf8(noteDisplayTitle(*note)) +
                                 "\u201d forever?\n\nThis can't be undone."))
        return;
    // A save of the note still under way on the worker lands first, so that it does not follow the delete.
    landNoteSave();
    db.deleteNote(id);
    kickBookSync();
    reloadNotes();
    std::vector<Note*> shown = visibleNotes();
    selectedNote = shown.empty() ? -1 : shown.front()->id;
    selectNote(selectedNote);
}

void App::emptyNotesTrash() {
    const auto n =
        std::count_if(noteList.begin(), noteList.end(), [](const Note& x) { return x.trashed != 0; });
    if (n == 0) return;
    if (!confirmDelete(hwnd, "Delete " + std::to_string(n) + (n == 1 ? " note" : " notes") +
                                 " in Trash forever?\n\nThis can't be undone."))
        return;
    db.emptyNoteTrash();
    kickBookSync();
    reloadNotes();
    selectNote(-1);
}

void App::notesChanged() {
    if (!notesOpen) {
        notesAhead.refresh(db);
        return;
    }
    const bool editing = focusedField == &noteTitle || focusedArea == &noteBody;
    if (noteDirty || editing) {
        // What the user is typing stays on screen and is saved over the synchronised version.
        reloadNotes();
        invalidate();
        return;
    }
    const int64_t was = selectedNote;
    reloadNotes();
    if (const Note* note = selectedNote >= 0 ? currentNote() : nullptr) {
        const std::u16string title = toWide(note->title), body = toWide(note->body);
        if (noteTitle.text != title || noteBody.text != body) {
            noteTitle.setText(title);
            const size_t caret = noteBody.caret;
            noteBody.setText(body);
            noteBody.setCaret(std::min(caret, noteBody.text.size()), false);
        }
    } else if (was > 0) {
        std::vector<Note*> shown = visibleNotes();
        selectedNote = shown.empty() ? -1 : shown.front()->id;
        selectNote(selectedNote);
    }
    invalidate();
}

}  // namespace kivo
