#include "ui/text/text_classes.h"

#include <unicode/uchar.h>

namespace kivo {

bool isTextSpace(char16_t unit) {
    return u_isWhitespace(unit);
}

bool isWordUnit(char16_t unit) {
    return unit == u'_' || unit == u'\'' || unit > 0x2000 || u_isalnum(unit);
}

}  // namespace kivo
