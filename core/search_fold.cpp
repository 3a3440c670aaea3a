#include "core/search_fold.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace kivo {

namespace {

bool isAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

std::string searchFold(std::string_view utf8) {
    std::string out;
    // ASCII has no decompositions: lower-casing it is the whole fold (and by far the common case).
    if (isAscii(utf8)) {
        out.assign(utf8);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    // Broken UTF-8 reads as U+FFFD.
    icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), int32_t(utf8.size())));
    UErrorCode err = U_ZERO_ERROR;
    const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(err);
    if (U_SUCCESS(err)) {
        icu::UnicodeString decomposed = nfkd->normalize(text, err);
        // A failed decomposition leaves the text as it was.
        if (U_SUCCESS(err)) text = std::move(decomposed);
    }
    icu::UnicodeString folded;
    for (int32_t i = 0; i < text.length();) {
        UChar32 c = text.char32At(i);
        i += U16_LENGTH(c);
        if (c >= 0x300 && c <= 0x36F) continue;
        folded.append(u_tolower(c));
    }
    folded.toUTF8String(out);
    return out;
}

}  // namespace kivo
