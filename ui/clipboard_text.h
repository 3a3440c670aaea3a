#pragma once
// The text clipboard for the windows: UTF-16 like the rest of the screen layer.

#include <string>

#include "platform/window.h"

namespace kivo {

void copyText(WindowHandle window, const std::u16string& text);
std::u16string pasteText(WindowHandle window);  // empty when the clipboard holds no text

}  // namespace kivo
