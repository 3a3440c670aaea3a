/*
 * Checks, repairs, builds and takes apart UTF-8 byte strings, and sorts code points by whether
 * they show or act. Repair rests on one strict step that measures the sequence at a position; the
 * plain-text variant and the decoder both run that repair first, so they can treat the bytes as
 * well formed. The yes-or-no check uses looser lead-byte classes of its own, so a text it accepts
 * can still be changed by the repair. Nothing here keeps state between calls.
 */
#include "core/utf8.h"

#include <cstring>
#include <utility>

namespace kivo {

bool isUtf8(std::string_view bytes) {
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        uint8_t lead = uint8_t(bytes[i]);
        if (lead < 0x80) {
            ++i;
            // Plain ASCII runs are the common case: skip them eight at a time.
            while (i + 8 <= n) {
                uint64_t word = 0;
                for (int k = 0; k < 8; ++k) word |= uint64_t(uint8_t(bytes[i + k])) << (8 * k);
                if (word & 0x8080808080808080ull) break;
                i += 8;
            }
            continue;
        }
        size_t more;
        if (lead >= 0xC2 && lead <= 0xDF)
            more = 1;
        else if (lead >= 0xE0 && lead <= 0xEF)
            more = 2;
        else if (lead >= 0xF0 && lead <= 0xF7)
            more = 3;
        else
            return false;
        // i < n holds here, so the subtraction cannot wrap. A sequence cut off by the end is
        // refused before its bytes are read.
        if (n - i - 1 < more) return false;
        for (size_t k = 1; k <= more; ++k)
            if ((uint8_t(bytes[i + k]) & 0xC0) != 0x80) return false;
        i += more + 1;
    }
    return true;
}

namespace {

// The length of the strictly well-formed sequence at i, or 0 when there is none; `valid` is then the
// length of its longest start that could still have become one (at least 1).
size_t sequenceAt(std::string_view bytes, size_t i, size_t& valid) {
    const uint8_t lead = uint8_t(bytes[i]);
    valid = 1;
    if (lead < 0x80) return 1;
    size_t length;
    uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // no overlong forms
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        if (i + k >= bytes.size()) return 0;
        uint8_t b = uint8_t(bytes[i + k]);
        // The lead narrows only the second byte: ED A0 fails here at k = 1 with valid still 1,
        // while E2 82 followed by 41 fails at k = 2 with valid at 2.
        if (k == 1 ? (b < low || b > high) : (b & 0xC0) != 0x80) return 0;
        valid = k + 1;
    }
    return length;
}

}  // namespace

std::string validUtf8(std::string text) {
    size_t i = 0, valid = 0;
    for (size_t n; i < text.size(); i += n) {
        // Plain ASCII runs are the common case: skip them eight at a time.
        while (i + 8 <= text.size()) {
            uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            if (word & 0x8080808080808080ull) break;
            i += 8;
        }
        // The end test comes first because sequenceAt reads the byte at i unconditionally. After a
        // break, i marks the first ill-formed byte; a text that reaches its end needs no second
        // string.
        if (i == text.size() || (n = sequenceAt(text, i, valid)) == 0) break;
    }
    if (i == text.size()) return text;
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    out.append(text, 0, i);
    while (i < text.size()) {
        size_t n = sequenceAt(text, i, valid);
        if (n != 0) {
            out.append(text, i, n);
            i += n;
        } else {
            out += "\xEF\xBF\xBD";
            // valid is at least 1, so the loop always advances: E2 82 41 becomes one U+FFFD and
            // then "A", whereas ED A0 80 becomes three U+FFFD.
            i += valid;
        }
    }
    return out;
}

std::string validPlainText(std::string text) {
    text = validUtf8(std::move(text));
    auto unheld = [](char c) {
        // Testing single bytes is enough, since every byte of a multi-byte sequence is 0x80 or
        // above.
        return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
    };
    size_t i = 0;
    while (i < text.size() && !unheld(text[i])) ++i;
    if (i == text.size()) return text;
    std::string out;
    out.reserve(text.size() + 16);
    out.append(text, 0, i);
    for (; i < text.size(); ++i) {
        if (unheld(text[i]))
            out += "\xEF\xBF\xBD";
        else
            out += text[i];
    }
    return out;
}

void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        // The top four bits, then six, then six: U+20AC gives E2 82 AC.
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp <= 0x10FFFF) {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

std::u32string codePointsOf(std::string_view text) {
    const std::string valid = validUtf8(std::string(text));
    std::u32string out;
    out.reserve(valid.size());
    for (size_t i = 0; i < valid.size();) {
        const unsigned char c = static_cast<unsigned char>(valid[i]);
        // The lead alone tells the length because validUtf8 has left only well-formed sequences.
        const int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // The lead's own bits start the value, and each further byte adds six: E2 82 AC goes 0x2,
        // 0x82, 0x20AC.
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k < len && i + k < valid.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
        out.push_back(cp);
        i += static_cast<size_t>(len);
    }
    return out;
}

bool isHiddenFormatChar(char32_t c) {
    return c == 0x061C || c == 0x200B || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

bool isControlChar(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool isDisguisingChar(char32_t c) {
    return isControlChar(c) || c == 0x2028 || c == 0x2029 || isHiddenFormatChar(c);
}

std::string_view cutUtf8(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    // text[end] is the first byte left out; while it is a continuation byte, the cut lies inside a
    // character and moves back. For 61 E2 82 AC and a limit of 3, end goes from 3 to 1 and only
    // the 61 is kept.
    size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

}  // namespace kivo
