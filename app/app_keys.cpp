// The main window's keys: the shortcuts it takes itself and the keys that end or leave its text fields.

#include "app/app.h"
#include "platform/keys.h"

namespace kivo {

void App::onKey(int key, bool ctrl, bool shift) {
    // Nothing acts while the PIN screen is up.
    if (locked) return;
    // The server console takes its keys here first (Esc closes it before anything else).
    if (sheet != kSheetNone) {
        sheetKey(key, ctrl, shift);
        return;
    }
    if (ctrl && key == 'L') {
        lock();
        return;
    }
    if (!ctrl && key == kKeyEnter) {
        openSelected();
        return;
    }
    // The view toggles and the shortcuts of the open view follow here.
}

void App::onFieldKey(EditField* field, int key) {
    // The open sheet's editors take their keys here first, then each field of the window its own.
    if (sheet == kSheetAccountForm && formField(field)) {
        formFieldKey(field, key);
    } else if (field == &pinField || field == &pinAgainField) {
        pinFieldKey(field, key);
    } else if (field == &searchField) {
        searchFieldKey(key);
    }
    invalidate();
}

void App::onFieldChanged(EditField* field) {
    if (sheet == kSheetAccountForm && formFields.size() > 2 && field == &formFields[2].edit)
        autofillFromEmail();
    if (field == &pinField || field == &pinAgainField) pinMessage.clear();
    if (field == &searchField) {
        // Search as you type: the cached rows narrowed from the top; a server search's results give way.
        serverResults = false;
        listFilter = searchField.text;
        listScroll = 0;
        reloadList();
    }
    invalidate();
}

}  // namespace kivo
