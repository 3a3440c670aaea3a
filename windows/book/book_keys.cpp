// The address book's keys (the window's own, those of the search box, the form's fields and the notes),
// its edits and the wheel over the list.

#include <algorithm>

#include "platform/keys.h"
#include "windows/book/book_window.h"

namespace kivo {

namespace {

void selectWhole(EditField* f) {
    f->selectAll();
}

}  // namespace

// Ctrl combinations are dealt with first and return, so Ctrl+K never moves the selection as a
// plain K does. Letters are compared as capital key codes, whatever Shift says.
void BookWindow::onKey(int key, bool ctrl, bool shift) {
    if (ctrl) {
        switch (key) {
            case 'N':
                newContact("", "");
                break;
            case 'S':
                saveContact(false);
                break;
            case 'F':
                focusField(&searchField);
                selectWhole(&searchField);
                break;
            case 'W':
                requestClose();
                break;
            default:
                break;
        }
        return;
    }
    switch (key) {
        case kKeyEnter:
            writeEmail();
            break;
        case kKeyEscape:
            requestClose();
            break;
        case kKeyUp:
        case 'K':
            moveSelection(-1);
            break;
        case kKeyDown:
        case 'J':
            moveSelection(1);
            break;
        case kKeyDelete:
            deleteContact();
            break;
        case kKeySlash:
            focusField(&searchField);
            // The slash's character follows the key: it must not land in the box.
            swallowChar = true;
            break;
        default:
            break;
    }
    invalidate();
}

// Keys of the single-line fields. The search box has rules of its own; the form's fields move in
// the order formFields gives.
void BookWindow::onFieldKey(EditField* field, int key) {
    if (field == &searchField) {
        switch (key) {
            case kKeyTab:
            case kKeyEnter:
                // Without a selected or new contact the form shows its empty state and has no
                // field to go to.
                if (selectedId != 0 || isNew) focusField(&nameField);
                break;
            case kKeyEscape:
                // Escape works in two steps: the first press empties the search and filters again,
                // the next one asks to close.
                if (searchField.text.empty()) {
                    requestClose();
                } else {
                    searchField.setText(u"");
                    applyFilter();
                }
                break;
            case kKeyUp:
                moveSelection(-1);
                break;
            case kKeyDown:
                moveSelection(1);
                break;
            default:
                break;
        }
        invalidate();
        return;
    }
    std::vector<EditField*> order = formFields();
    auto at = std::find(order.begin(), order.end(), field);
    if (at == order.end()) return;
    // Up goes back regardless of Shift, Tab and Down only with it.
    const bool back = key == kKeyUp || ((key == kKeyTab || key == kKeyDown) && shiftHeld);
    switch (key) {
        case kKeyTab:
        case kKeyDown:
        case kKeyUp:
            if (back) {
                // The search box comes before the first form field and the notes after the last,
                // so neither end steps outside the vector.
                EditField* previous = at == order.begin() ? &searchField : *(at - 1);
                focusField(previous);
                selectWhole(previous);
            } else if (at + 1 == order.end()) {
                focusArea(&notesArea);
            } else {
                focusField(*(at + 1));
                selectWhole(*(at + 1));
            }
            break;
        case kKeyEnter:
            saveContact(false);
            break;
        case kKeyEscape:
            focusField(nullptr);
            break;
        default:
            break;
    }
    invalidate();
}

// True means the key was used here. False hands it back, which is how ordinary typing and Enter in
// the notes get past this method.
bool BookWindow::onAreaKey(TextArea* area, int key, bool ctrl, bool shift) {
    if (area != &notesArea) return false;
    if (ctrl && key == 'S') {
        saveContact(false);
    } else if (!ctrl && key == kKeyEscape) {
        focusField(nullptr);
    } else if (!ctrl && key == kKeyTab) {
        // Tab leaves the notes instead of being typed, and closes the circle by returning to the
        // search box.
        if (shift)
            focusField(&otherField);
        else
            focusField(&searchField);
    } else {
        return false;
    }
    invalidate();
    return true;
}

void BookWindow::onFieldChanged(EditField* field) {
    // Typing a search is no edit of the contact, so this branch leaves dirty alone.
    if (field == &searchField) {
        applyFilter();
        listScroll = 0;
        // The selection moves to the first match only when the selected contact has dropped out of
        // the list and the form holds no new or changed contact. The test for an empty list has to
        // come before front().
        if (!isNew && !dirty && !filtered.empty() && selectedPosition() < 0)
            selectContact(contacts[filtered.front()].id);
        invalidate();
        return;
    }
    dirty = true;
    // An error or "Saved" no longer fits once the text changes; other messages stay.
    if (statusIsError || status == u"Saved") status.clear();
    statusIsError = false;
    invalidate();
}

void BookWindow::onAreaChanged(TextArea* area) {
    dirty = true;
    if (status == u"Saved") status.clear();
    invalidate();
}

void BookWindow::onWheel(float x, float y, float delta) {
    const Rect r = listRect;
    if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) {
        // One wheel notch (120) moves the list 84 px. Only the top is limited here; paintList
        // limits the other end, where the content height is known.
        listScroll = std::max(0.0f, listScroll - delta / 120 * 84);
        invalidate();
        return;
    }
    wheelScroll(x, y, delta);
}

}  // namespace kivo
