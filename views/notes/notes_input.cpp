// The notes view's clicks, keys and wheel: what each of its regions does, the keys no editor took, and the
// list's scrolling.

#include <algorithm>

#include "app/app.h"
#include "platform/keys.h"
#include "store/store.h"
#include "ui/clipboard_text.h"
#include "ui/wide_text.h"
#include "views/notes/note_text.h"

namespace kivo {

namespace {

// One notch of the wheel over the list.
constexpr float kNotesWheelStep = 105;

}  // namespace

// Returns false only for a region kind with no case here, so the caller can tell an unhandled
// click from one whose handler found nothing to do.
bool App::notesClick(const HotRect& hot) {
    switch (hot.kind) {
        case kHotRailNotes:
            if (notesOpen)
                closeNotes();
            else
                openNotes(-1);
            return true;
        case kHotNotesBack:
            closeNotes();
            return true;
        case kHotNewNote:
            addNote({}, false);
            return true;
        case kHotNoteRow:
            // The row already selected is left alone: selectNote would set the title and body
            // fields again from the note in the list and clear the save status.
            if (hot.id != selectedNote) selectNote(hot.id);
            return true;
        case kHotNoteToTrash:
            trashNote(true);
            return true;
        case kHotNoteRestore:
            trashNote(false);
            return true;
        case kHotNotePurge:
            purgeNote();
            return true;
        case kHotNotesOrTrash:
            // The painter sets the index: 0 on "Back to notes", 1 on the footer's Trash button.
            showNotesOrTrash(hot.index == 1);
            return true;
        case kHotNotesEmptyTrash:
            emptyNotesTrash();
            return true;
        case kHotNoteOpenMail:
            openNoteMail();
            return true;
        case kHotNoteUnlinkMail:
            unlinkNoteMail();
            return true;
        case kHotNoteCopy:
            copyNote();
            return true;
        default:
            return false;
    }
}

void App::showNotesOrTrash(bool trash) {
    // Must run before selectedNote is assigned below: the save stores the note currentNote finds,
    // and the selectNote call at the end sees an unchanged id and does not save.
    saveNoteNow();
    notesTrashView = trash;
    // Cleared before visibleNotes is asked, so that the first note of the whole list is selected
    // and not the first match of an old search.
    noteSearch.setText({});
    notesScroll = 0;
    std::vector<Note*> shown = visibleNotes();
    selectedNote = shown.empty() ? -1 : shown.front()->id;
    selectNote(selectedNote);
}

void App::copyNote() {
    const Note* note = currentNote();
    if (!note) return;
    // The clipboard layer turns line ends into what the desktop expects.
    copyText(hwnd, toWide(noteClipboardText(*note)));
    toast(u"Copied", false);
}

void App::notesKey(int key, bool ctrl) {
    if (ctrl) {
        if (key == 'N') {
            addNote({}, false);
        } else if (key == 'F') {
            focusField(&noteSearch);
            // Caret and anchor together at the end leave nothing selected, so typing extends the
            // search already there.
            noteSearch.caret = noteSearch.anchor = noteSearch.text.size();
            swallowChar = true;
        } else if ((key == kKeyEnter) && selectedNote >= 0 && currentNote()) {
            focusArea(&noteBody);
        } else if (key == kKeyDelete) {
            // A note already in the Trash is left as it is; deleting it for good goes through
            // purgeNote and its question.
            if (const Note* n = currentNote(); n && n->trashed == 0) trashNote(true);
        } else {
            viewCtrlKey(key);
        }
        invalidate();
        return;
    }
    switch (key) {
        case kKeyF1:
            showShortcuts();
            break;
        case kKeyEscape:
            focusField(nullptr);
            break;
        case kKeyUp:
        case 'K':
        case kKeyDown:
        case 'J': {
            std::vector<Note*> shown = visibleNotes();
            if (shown.empty()) break;
            auto at =
                std::find_if(shown.begin(), shown.end(), [&](Note* n) { return n->id == selectedNote; });
            const bool up = key == kKeyUp || key == 'K';
            if (at == shown.end()) {
                // The selected note is not on show, for example hidden by the search, so either
                // direction starts at the first row.
                selectNote(shown.front()->id);
            } else if (up && at != shown.begin()) {
                // There is no wrapping: on the first row Up changes nothing, and on the last row
                // neither does Down.
                selectNote((*(at - 1))->id);
            } else if (!up && at + 1 != shown.end()) {
                selectNote((*(at + 1))->id);
            }
            swallowChar = true;
            break;
        }
        case kKeyEnter:
            if (currentNote()) focusArea(&noteBody);
            swallowChar = true;
            break;
        case kKeyDelete:
            if (const Note* n = currentNote(); n && n->trashed == 0) trashNote(true);
            break;
        default:
            break;
    }
    invalidate();
}

bool App::notesWheel(float x, float y, float delta) {
    if (!notesListRect.contains(x, y)) return false;
    const float most = std::max(0.0f, notesContentHeight - notesListRect.height);
    // A wheel delta of -120 moves the list down by 105. With content 900 high in a list of 500,
    // most is 400, so the fourth notch from the top stops at 400 and not at 420. Both heights are
    // those of the last paint.
    notesScroll = std::clamp(notesScroll + delta / -120 * kNotesWheelStep, 0.0f, most);
    return true;
}

}  // namespace kivo
