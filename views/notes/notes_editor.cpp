// The notes view's editors: what typing does to the selected note (it takes the text at once and is saved
// 800 ms after the last change, on a worker), and the keys the title, the body and the search box hand to
// the view.

#include <ctime>

#include "app/app.h"
#include "platform/keys.h"
#include "platform/ui_thread.h"
#include "views/notes/note_text.h"

namespace kivo {

void App::onNoteEdited() {
    Note* note = currentNote();
    if (!note || note->trashed != 0) return;
    note->title = noteTitleFromEditor(noteTitle.text);
    noteBodyCopy.update(noteBody, note->body);
    noteSaver.prepare(note->body.size());
    note->updated = static_cast<int64_t>(std::time(nullptr));
    noteDirty = true;
    noteStatus.clear();
    // One save once the typing stops: each change starts the wait again.
    setWindowTimer(hwnd, kNoteSaveTimer, kNoteSaveDelayMs);
    invalidate();
}

void App::autosaveNote() {
    if (hwnd) killWindowTimer(hwnd, kNoteSaveTimer);
    if (!noteDirty) return;
    if (noteSaver.busy()) {
        // Handed over once the save under way has landed, so that saves reach the store in order.
        noteSaveWaiting = true;
        return;
    }
    noteDirty = false;
    Note* note = currentNote();
    if (!note || isEmptyDraft(*note)) return;
    // The store's write of a long note takes a good part of a second: it runs on the worker, which is
    // handed a copy of the note as it is now.
    noteSaver.start(db, *note, [this, w = hwnd] { postToUi(w, [this] { noteSaveLanded(); }); });
}

void App::noteSaveLanded() {
    // Nothing when the result was taken already (by saveNoteNow or reloadNotes).
    std::optional<NoteSaved> saved = noteSaver.take(false);
    if (!saved) return;
    applyNoteSave(*saved);
    if (noteSaveWaiting) {
        noteSaveWaiting = false;
        autosaveNote();
    }
}

void App::landNoteSave() {
    std::optional<NoteSaved> saved = noteSaver.take(true);
    if (!saved) return;
    applyNoteSave(*saved);
    if (noteSaveWaiting) {
        // The edits it did not hold stay unsaved (noteDirty) and are handed over by the timer.
        noteSaveWaiting = false;
        if (hwnd) setWindowTimer(hwnd, kNoteSaveTimer, kNoteSaveDelayMs);
    }
}

void App::noteFieldKey(EditField* field, int key) {
    if (field == &noteTitle) {
        if (key == kKeyEnter || key == kKeyTab || key == kKeyDown) {
            focusArea(&noteBody);
            noteBody.setCaret(0, false);
        } else if (key == kKeyEscape) {
            focusField(nullptr);
        }
    } else if (field == &noteSearch) {
        if (key == kKeyEnter || key == kKeyDown) {
            std::vector<Note*> shown = visibleNotes();
            if (!shown.empty()) selectNote(shown.front()->id);
            focusField(nullptr);
        } else if (key == kKeyEscape) {
            noteSearch.setText({});
            notesScroll = 0;
            focusField(nullptr);
        }
    }
    invalidate();
}

bool App::noteAreaKey(int key, bool ctrl, bool shift) {
    if (key == kKeyEscape) {
        saveNoteNow();
        focusArea(nullptr);
    } else if (ctrl && key == 'S') {
        saveNoteNow();
    } else if (key == kKeyUp && !shift && !ctrl && noteBody.caret == 0 && noteBody.anchor == 0) {
        focusField(&noteTitle);
    } else {
        return false;
    }
    invalidate();
    return true;
}

void App::onAreaChanged(TextArea* area) {
    if (area == &noteBody) onNoteEdited();
}

}  // namespace kivo
