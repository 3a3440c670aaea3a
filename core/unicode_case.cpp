#include "core/unicode_case.h"

#include <unicode/ustring.h>

#include <vector>

namespace kivo {

namespace {

std::string mapCase(std::string_view utf8, bool upper) {
    if (utf8.empty()) return {};
    UErrorCode err = U_ZERO_ERROR;
    int32_t wideLength = 0;
    u_strFromUTF8WithSub(nullptr, 0, &wideLength, utf8.data(), int32_t(utf8.size()), 0xFFFD, nullptr, &err);
    std::vector<UChar> wide(size_t(wideLength) + 1);
    err = U_ZERO_ERROR;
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
    int32_t outLength = 0;
    err = U_ZERO_ERROR;
    u_strToUTF8(nullptr, 0, &outLength, mapped.data(), mappedLength, &err);
    std::string out(size_t(outLength), '\0');
    err = U_ZERO_ERROR;
    u_strToUTF8(out.data(), outLength + 1, &outLength, mapped.data(), mappedLength, &err);
    if (U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING) return std::string(utf8);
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
