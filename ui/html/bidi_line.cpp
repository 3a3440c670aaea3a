#include "ui/html/bidi_line.h"

#include <unicode/ubidi.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>
#include <string>

namespace kivo {

namespace {

bool mayBeRightToLeft(std::string_view text) {
    // Only text beyond U+058F can hold right-to-left letters: a line of ASCII and Latin is left alone.
    for (unsigned char c : text)
        if (c >= 0xD6) return true;
    return false;
}

struct BidiCloser {
    void operator()(UBiDi* b) const { ubidi_close(b); }
};

}  // namespace

bool reorderLine(std::vector<BidiPiece>& pieces) {
    bool any = false;
    for (const BidiPiece& p : pieces) any = any || mayBeRightToLeft(p.text);
    if (!any) return false;

    // The whole line as UTF-16, with where each piece begins and its first strong character.
    std::u16string text;
    std::vector<int32_t> starts;
    for (const BidiPiece& p : pieces) {
        starts.push_back(static_cast<int32_t>(text.size()));
        for (int32_t i = 0, n = static_cast<int32_t>(p.text.size()); i < n;) {
            UChar32 c;
            U8_NEXT(reinterpret_cast<const uint8_t*>(p.text.data()), i, n, c);
            if (c < 0) c = 0xFFFD;
            UChar units[2];
            int32_t length = 0;
            U16_APPEND_UNSAFE(units, length, c);
            text.append(units, units + length);
        }
        text += u' ';  // the pieces are words: something neutral between them
    }
    std::unique_ptr<UBiDi, BidiCloser> bidi(ubidi_open());
    UErrorCode status = U_ZERO_ERROR;
    ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
                  UBIDI_DEFAULT_LTR, nullptr, &status);
    if (U_FAILURE(status) || ubidi_getDirection(bidi.get()) == UBIDI_LTR) return false;

    // A piece's level: that of its first strong character, else (digits, punctuation) of its first.
    const size_t n = pieces.size();
    std::vector<UBiDiLevel> levels(n);
    UBiDiLevel highest = 0, lowestOdd = UBIDI_MAX_EXPLICIT_LEVEL + 2;
    for (size_t i = 0; i < n; ++i) {
        int32_t end = i + 1 < n ? starts[i + 1] - 1 : static_cast<int32_t>(text.size()) - 1;
        int32_t at = starts[i];
        for (int32_t k = starts[i]; k < end; ++k) {
            UCharDirection d = u_charDirection(text[k]);
            if (d == U_LEFT_TO_RIGHT || d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC) {
                at = k;
                break;
            }
        }
        levels[i] = at < static_cast<int32_t>(text.size()) ? ubidi_getLevelAt(bidi.get(), at) : 0;
        pieces[i].rtl = levels[i] % 2 == 1;
        highest = std::max(highest, levels[i]);
        if (levels[i] % 2 == 1) lowestOdd = std::min(lowestOdd, levels[i]);
    }

    // From the highest level down to the lowest odd one, every run of pieces at that level or above is
    // reversed: mirrored within the room it takes, so the gaps between its pieces move with them.
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = i;
    for (int level = highest; level >= lowestOdd; --level) {
        for (size_t i = 0; i < n;) {
            if (levels[order[i]] < level) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < n && levels[order[j]] >= level) ++j;
            float a = pieces[order[i]].left, b = pieces[order[j - 1]].right;
            for (size_t k = i; k < j; ++k) {
                BidiPiece& p = pieces[order[k]];
                float width = p.right - p.left;
                p.left = a + b - p.right;
                p.right = p.left + width;
            }
            std::reverse(order.begin() + static_cast<long>(i), order.begin() + static_cast<long>(j));
            i = j;
        }
    }
    return true;
}

}  // namespace kivo
