#pragma once
// The text clipboard for the windows: UTF-16 like the rest of the screen layer.

#include <string>

#include "platform/window.h"

namespace kivo {

void copyText(WindowHandle window, const std::u16string& text);
std::u16string pasteText(WindowHandle window);  // empty when the clipboard holds no text
// The same as the desktop gives it, UTF-8 (ill-formed perhaps): for a text area, which converts a long
// paste straight into its place.
std::string pasteUtf8(WindowHandle window);

}  // namespace kivo
