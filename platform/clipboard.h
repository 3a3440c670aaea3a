#pragma once
// The desktop's text clipboard, UTF-8. Without a display both do nothing.

#include <string>

namespace kivo {

void setClipboardText(const std::string& text);
std::string clipboardText();  // empty when the clipboard holds no text

}  // namespace kivo
