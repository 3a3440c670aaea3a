#pragma once
// UTF-8 checking and building.

#include <cstdint>
#include <string>
#include <string_view>

namespace kivo {

// Well-formed by lead-byte class: C0, C1, F8-FF and stray continuation bytes are refused, as are cut
// sequences. Three-byte overlong forms, encoded surrogates and F5-F7 leads are not looked for.
bool isUtf8(std::string_view bytes);

// The text itself when it is strictly well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF); otherwise each ill-formed part becomes U+FFFD: the longest start of a valid sequence that is
// cut off, or else a single byte (the replacement that Unicode recommends and Python's "replace" makes).
std::string validUtf8(std::string text);

// validUtf8, and every control character that plain text does not hold (those below U+0020 other than TAB,
// LF and CR: NUL first of all) as U+FFFD too: a text that a text box shows as it is, without a character
// that would be dropped unseen or cut the text short where it is handed on.
std::string validPlainText(std::string text);

// Appends the 1 to 4 bytes of a code point; above U+10FFFF nothing. Surrogate values get the three-byte
// form like any other value below U+10000.
void appendUtf8(std::string& out, uint32_t codePoint);

// The code points of a text, ill-formed parts read as U+FFFD (as validUtf8 makes them).
std::u32string codePointsOf(std::string_view text);

// A character that shows nothing or changes the direction of what follows (bidirectional marks,
// embeddings, overrides and isolates, zero-width space, byte-order mark): it can make a text look like
// another ("\u202Egpj.exe" reads "exe.jpg").
bool isHiddenFormatChar(char32_t c);

// A control character: C0, DEL or C1.
bool isControlChar(char32_t c);

// A character that acts rather than shows: a control character (line breaks, tab and escape included), the
// line or paragraph separator, or a hidden format character (isHiddenFormatChar). In a text from outside
// it can start a line of its own, drive a terminal or make the text look like another.
bool isDisguisingChar(char32_t c);

// The start of a UTF-8 text of at most `maxBytes` bytes, cut before a character rather than inside one.
std::string_view cutUtf8(std::string_view text, size_t maxBytes);

}  // namespace kivo
