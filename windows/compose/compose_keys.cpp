// Keys of the compose window: those of its fields (moving between them, taking a completion), those of
// the body before the editor sees them, and those that reach the window itself.

#include "windows/compose/compose_window.h"

namespace kivo {

// Routes keys to sending, saving, closing, focus moves and the suggestion list, depending on
// whether they arrive at the window itself, at one of its fields or at the body. Ctrl+Enter sends
// and Escape asks to close in all three places, except that Escape in a field with an open list
// only dismisses the list.
void ComposeWindow::onKey(int key, bool ctrl, bool shift) {
    if (ctrl && key == kKeyEnter) {
        send();
    } else if (ctrl && key == 'S') {
        saveDraft(false);
    } else if ((ctrl && key == 'W') || key == kKeyEscape) {
        requestClose();
    } else if (key == kKeyTab) {
        toField.caret = toField.anchor = toField.text.size();
        focusField(&toField);
    }
}

void ComposeWindow::onFieldKey(EditField* field, int key) {
    // The list counts only for the field it was made for, so one left from another field does not
    // take this field's arrows, Enter or Tab.
    const bool listed = !suggestions.empty() && suggestionField == field;
    switch (key) {
        case kKeyEnter:
            if (ctrlHeld)
                send();
            else if (listed)
                pickSuggestion(suggestionIndex);
            else
                focusNext(field, false);
            break;
        case kKeyTab:
            if (shiftHeld)
                focusNext(field, true);
            else if (listed)
                pickSuggestion(suggestionIndex);
            else
                focusNext(field, false);
            break;
        case kKeyEscape:
            if (listed)
                clearSuggestions();
            else
                requestClose();
            break;
        case kKeyUp:
            // Adding the size first keeps the unsigned index from going below zero: with 4 rows,
            // index 0 becomes (0 + 4 - 1) % 4 = 3, the last row.
            if (listed)
                suggestionIndex = (suggestionIndex + suggestions.size() - 1) % suggestions.size();
            else
                focusNext(field, true);
            break;
        case kKeyDown:
            if (listed)
                suggestionIndex = (suggestionIndex + 1) % suggestions.size();
            else
                focusNext(field, false);
            break;
        default:
            break;
    }
    invalidate();
}

bool ComposeWindow::onAreaKey(TextArea* area, int key, bool ctrl, bool shift) {
    if (ctrl && key == kKeyEnter) {
        send();
    } else if (ctrl && key == 'S') {
        saveDraft(false);
    } else if (key == kKeyEscape) {
        requestClose();
    } else if (shift && key == kKeyTab) {
        // Caret and anchor are set together, so the subject gets the focus with nothing selected.
        subjectField.caret = subjectField.anchor = subjectField.text.size();
        focusField(&subjectField);
    } else {
        return false;
    }
    return true;
}

}  // namespace kivo
