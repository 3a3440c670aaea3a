/*
 * Makes badge initials by walking the name's code points and taking the first letter or digit of
 * each word.
 */
#include "ui/initials.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "ui/wide_text.h"

namespace kivo {

std::u16string initials(const Address& address) {
    std::u16string source = toWide(address.name.empty() ? address.email : address.name);
    std::u16string out;
    bool wordStart = true;
    int taken = 0;
    for (size_t i = 0; i < source.size() && taken < 2;) {
        UChar32 c;
        U16_NEXT(source.data(), i, source.size(), c);
        if (c == '@') break;
        if (c == ' ' || c == '.' || c == '_' || c == '-') {
            wordStart = true;
        } else if (wordStart && u_isalnum(c)) {
            UChar32 up = u_toupper(c);
            // A capital above U+FFFF takes two UTF-16 units but counts once in `taken`.
            if (up < 0x10000) {
                out.push_back(static_cast<char16_t>(up));
            } else {
                out.push_back(static_cast<char16_t>(U16_LEAD(up)));
                out.push_back(static_cast<char16_t>(U16_TRAIL(up)));
            }
            wordStart = false;
            ++taken;
        }
    }
    return out.empty() ? u"?" : out;
}

}  // namespace kivo
