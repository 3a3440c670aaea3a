#pragma once
// Keys and typed characters delivered to a window as the desktop delivers them, for tests that drive a
// window (headless or shown) without an X server's input.

#include <string_view>

#include "platform/window.h"

namespace kivo::test {

inline void sendKey(WindowHandle window, int key, bool ctrl = false, bool shift = false) {
    WindowMessage m;
    m.code = MsgCode::keyDown;
    m.key = key;
    m.ctrl = ctrl;
    m.shift = shift;
    deliverMessage(window, m);
}

// One character message per UTF-16 code unit.
inline void sendChars(WindowHandle window, std::u16string_view text) {
    for (char16_t ch : text) {
        WindowMessage m;
        m.code = MsgCode::character;
        m.ch = ch;
        deliverMessage(window, m);
    }
}

}  // namespace kivo::test
