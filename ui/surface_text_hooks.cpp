// The base handling of text fields, text areas and the reader's HTML view: keys, typed characters, presses,
// drags, the release and the wheel over them. The text field, text area and reader components answer these;
// until a window has any of them, nothing is taken and the base goes on as for a plain region.

#include "ui/surface.h"

namespace kivo {

bool Surface::keyInArea(int, bool, bool) {
    return false;
}
bool Surface::keyInField(int, bool, bool) {
    return false;
}
bool Surface::copySelection() {
    return false;
}
bool Surface::selectAllHtml() {
    return false;
}
void Surface::typeInFocused(char16_t) {}
void Surface::followAreaCaret() {}
bool Surface::dragTo(float, float) {
    return false;
}
bool Surface::hoverHtmlBody(int, float, float) {
    return false;
}
bool Surface::pressEditable(const HotRect&, float, float, bool) {
    return false;
}
bool Surface::releaseReader(float, float, bool& wasPressed) {
    wasPressed = false;
    return false;
}
bool Surface::wheelEditable(float, float, float) {
    return false;
}
void Surface::readerMenu(float, float) {}

}  // namespace kivo
