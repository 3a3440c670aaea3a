#include "core/unicode_case.h"

#include <unicode/ustring.h>

#include <vector>

namespace kivo {

namespace {

std::string mapCase(std::string_view utf8, bool upper) {
    if (utf8.empty()) return {};
    // A UTF-8 byte gives at most one UTF-16 unit, a broken one included (as U+FFFD).
    std::vector<UChar> wide(utf8.size());
    int32_t wideLength = 0;
    UErrorCode err = U_ZERO_ERROR;
    u_strFromUTF8WithSub(wide.data(), int32_t(wide.size()), &wideLength, utf8.data(), int32_t(utf8.size()),
                         0xFFFD, nullptr, &err);
    if (U_FAILURE(err)) return std::string(utf8);
    // Case mapping can lengthen text ("ß" to "SS"): ask for the size first.
    err = U_ZERO_ERROR;
    int32_t mappedLength = upper ? u_strToUpper(nullptr, 0, wide.data(), wideLength, "", &err)
                                 : u_strToLower(nullptr, 0, wide.data(), wideLength, "", &err);
    std::vector<UChar> mapped(size_t(mappedLength) + 1);
    err = U_ZERO_ERROR;
    if (upper)
        u_strToUpper(mapped.data(), int32_t(mapped.size()), wide.data(), wideLength, "", &err);
    else
        u_strToLower(mapped.data(), int32_t(mapped.size()), wide.data(), wideLength, "", &err);
    if (U_FAILURE(err)) return std::string(utf8);
    // A UTF-16 unit gives at most three UTF-8 bytes.
    std::string out(size_t(mappedLength) * 3, '\0');
    int32_t outLength = 0;
    u_strToUTF8(out.data(), int32_t(out.size()), &outLength, mapped.data(), mappedLength, &err);
    if (U_FAILURE(err)) return std::string(utf8);
    out.resize(size_t(outLength));
    return out;
}

}  // namespace

std::string unicodeUpper(std::string_view utf8) {
    return mapCase(utf8, true);
}

std::string unicodeLower(std::string_view utf8) {
    return mapCase(utf8, false);
}

}  // namespace kivo
