/*
 * Moves the focus to a field and selects its text from anchor 0 to its length, alone or with a
 * refusal.
 */
#include "views/editor_focus.h"

#include <utility>

namespace kivo {

void focusSelected(Surface& s, EditField& field) {
    s.focusField(&field);
    field.anchor = 0;
    field.caret = field.text.size();
}

void refuseInEditor(Surface& s, std::u16string& error, std::u16string message, EditField* field) {
    error = std::move(message);
    if (field) focusSelected(s, *field);
    s.invalidate();
}

}  // namespace kivo
