#pragma once
// The focus in the event and task editors: a field taken with its whole text selected, so that what is
// typed replaces it, and a refusal shown as the editor's error with the focus on the field to mend.

#include <string>

#include "ui/surface.h"

namespace kivo {

void focusSelected(Surface& s, EditField& field);
// `error` becomes `message`; the focus goes to `field` when there is one; the window is painted again.
void refuseInEditor(Surface& s, std::u16string& error, std::u16string message, EditField* field);

}  // namespace kivo
