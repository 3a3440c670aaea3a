// The main window's keys: the shortcuts it takes itself and the keys that end or leave its text fields.

#include "app/app.h"

namespace kivo {

void App::onKey(int key, bool ctrl, bool shift) {
    // Nothing acts while the PIN screen is up.
    if (locked) return;
    // The server console and an open sheet take their keys here first.
    if (ctrl && key == 'L') {
        lock();
        return;
    }
    // The view toggles and the shortcuts of the open view follow here.
}

void App::onFieldKey(EditField* field, int key) {
    // The open sheet's editors take their keys here first, then each field of the window its own.
    if (field == &pinField || field == &pinAgainField) pinFieldKey(field, key);
    invalidate();
}

void App::onFieldChanged(EditField* field) {
    if (field == &pinField || field == &pinAgainField) pinMessage.clear();
    invalidate();
}

}  // namespace kivo
