#include "ui/wide_text.h"

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kivo {

namespace {

bool isHighHalf(char32_t u) {
    return u - 0xD800 < 0x400;
}

bool isLowHalf(char32_t u) {
    return u - 0xDC00 < 0x400;
}

constexpr size_t kAsciiBlock = 16;

// When the kAsciiBlock units at `in` are all ASCII, writes them as as many bytes at `out`; else false and
// nothing is written.
bool copyAscii(const char16_t* in, char* out) {
#if defined(__SSE2__)
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(_mm_or_si128(a, b), _mm_set1_epi16(-0x80)),
                                          _mm_setzero_si128())) != 0xFFFF)
        return false;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(a, b));
    return true;
#else
    char16_t any = 0;
    for (size_t k = 0; k < kAsciiBlock; ++k) any |= in[k];
    if (any >= 0x80) return false;
    for (size_t k = 0; k < kAsciiBlock; ++k) out[k] = char(in[k]);
    return true;
#endif
}

// Whether the kAsciiBlock bytes at `in` are all ASCII; with `out`, they are then written there as as many
// units (nothing is written otherwise).
bool widenAscii(const char* in, char16_t* out) {
#if defined(__SSE2__)
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    if (_mm_movemask_epi8(a) != 0) return false;
    if (!out) return true;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(a, _mm_setzero_si128()));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(a, _mm_setzero_si128()));
    return true;
#else
    unsigned char any = 0;
    for (size_t k = 0; k < kAsciiBlock; ++k) any |= static_cast<unsigned char>(in[k]);
    if (any >= 0x80) return false;
    if (out)
        for (size_t k = 0; k < kAsciiBlock; ++k) out[k] = static_cast<unsigned char>(in[k]);
    return true;
#endif
}

// The units of a UTF-8 text, ill-formed bytes as U+FFFD each; written at `out` unless it is null. Runs of
// ASCII go a block at a time.
size_t decode(std::string_view s, char16_t* out) {
    const size_t n = s.size();
    size_t i = 0, units = 0;
    auto put = [&](char32_t u) {
        if (out) out[units] = static_cast<char16_t>(u);
        ++units;
    };
    while (i < n) {
        if (i + kAsciiBlock <= n && widenAscii(s.data() + i, out ? out + units : nullptr)) {
            units += kAsciiBlock;
            i += kAsciiBlock;
            continue;
        }
        unsigned char b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            put(b);
            ++i;
            continue;
        }
        int len = 0;
        char32_t cp = 0, min = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2, cp = b & 0x1F, min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3, cp = b & 0x0F, min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4, cp = b & 0x07, min = 0x10000;
        }
        bool ok = len > 0 && i + len <= n;
        for (int k = 1; ok && k < len; ++k) {
            unsigned char c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (!ok) {
            put(0xFFFD);
            ++i;
            continue;
        }
        if (cp < 0x10000) {
            put(cp);
        } else {
            cp -= 0x10000;
            put(0xD800 + (cp >> 10));
            put(0xDC00 + (cp & 0x3FF));
        }
        i += len;
    }
    return units;
}

}  // namespace

std::u16string toWide(std::string_view s) {
    // Written straight into a string of at most its final size: never more units than bytes.
    std::u16string out(s.size(), u'\0');
    out.resize(decode(s, out.data()));
    return out;
}

size_t wideLength(std::string_view utf8) {
    return decode(utf8, nullptr);
}

void writeWide(std::string_view utf8, char16_t* out) {
    decode(utf8, out);
}

size_t utf8Length(std::u16string_view w) {
    // From counts the compiler can take many units at a time: one byte per unit, one more from U+0080,
    // one more from U+0800, two fewer for each surrogate pair.
    const size_t n = w.size();
    const char16_t* in = w.data();
    size_t bytes = n;
    for (size_t i = 0; i < n; ++i) bytes += size_t(in[i] >= 0x80) + size_t(in[i] >= 0x800);
    for (size_t i = 0; i + 1 < n; ++i) bytes -= 2 * size_t(isHighHalf(in[i]) & isLowHalf(in[i + 1]));
    return bytes;
}

char* writeUtf8(std::u16string_view w, char* o) {
    const size_t n = w.size();
    const char16_t* in = w.data();
    for (size_t i = 0; i < n;) {
        if (i + kAsciiBlock <= n && copyAscii(in + i, o)) {
            o += kAsciiBlock;
            i += kAsciiBlock;
            continue;
        }
        char32_t cp = in[i++];
        if (cp < 0x80) {
            *o++ = char(cp);
            continue;
        }
        if (isHighHalf(cp) && i < n && isLowHalf(in[i]))
            cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i++] - 0xDC00);
        else if (cp >= 0xD800 && cp <= 0xDFFF)
            cp = 0xFFFD;
        if (cp < 0x800) {
            *o++ = char(0xC0 | (cp >> 6));
        } else if (cp < 0x10000) {
            *o++ = char(0xE0 | (cp >> 12));
            *o++ = char(0x80 | ((cp >> 6) & 0x3F));
        } else {
            *o++ = char(0xF0 | (cp >> 18));
            *o++ = char(0x80 | ((cp >> 12) & 0x3F));
            *o++ = char(0x80 | ((cp >> 6) & 0x3F));
        }
        *o++ = char(0x80 | (cp & 0x3F));
    }
    return o;
}

std::string toUtf8(std::u16string_view w) {
    // An editor hands its whole text over on every keystroke, so this is kept fast: the length comes
    // first, so that the text is written straight into a string of its final size; runs of ASCII are
    // then copied a block at a time.
    std::string out(utf8Length(w), '\0');
    writeUtf8(w, out.data());
    return out;
}

}  // namespace kivo
