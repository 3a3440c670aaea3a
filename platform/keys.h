#pragma once
// Key codes of key-down messages: our own numbering, named for the key. Letters and digits use their
// upper-case ASCII code ('A', '7'); every other key has a code from 0x100 on. The code names the physical
// key, so Shift and Ctrl combinations report the unshifted key (Shift+1 is '1').

namespace kivo {

enum Key : int {
    kKeyNone = 0,
    kKeyBackspace = 0x100,
    kKeyTab,
    kKeyEnter,
    kKeyEscape,
    kKeySpace,
    kKeyPageUp,
    kKeyPageDown,
    kKeyEnd,
    kKeyHome,
    kKeyLeft,
    kKeyUp,
    kKeyRight,
    kKeyDown,
    kKeyInsert,
    kKeyDelete,
    kKeyShift,
    kKeyControl,
    kKeyAlt,
    kKeyF1,
    kKeyF2,
    kKeyF3,
    kKeyF4,
    kKeyF5,
    kKeyF6,
    kKeyF7,
    kKeyF8,
    kKeyF9,
    kKeyF10,
    kKeyF11,
    kKeyF12,
    kKeyComma,
    kKeyPeriod,
    kKeyMinus,
    kKeyPlus,
    kKeySlash,
    kKeyOther,
};

}  // namespace kivo
