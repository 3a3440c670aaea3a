#include "ui/clipboard_text.h"

#include "platform/clipboard.h"
#include "ui/wide_text.h"

namespace kivo {

// Line feeds stay line feeds: that is the text clipboard's convention on this desktop.
void copyText(WindowHandle, const std::u16string& text) {
    setClipboardText(toUtf8(text));
}

std::u16string pasteText(WindowHandle window) {
    return toWide(pasteUtf8(window));
}

std::string pasteUtf8(WindowHandle) {
    return clipboardText();
}

}  // namespace kivo
