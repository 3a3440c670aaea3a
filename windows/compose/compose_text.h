#pragma once
// The compose window's text rules, apart from any window: the body it starts with, where the caret goes
// first, its title, the signature that follows the sending mailbox, the reading of an address field, the
// question about a forgotten attachment, the size shown on an attachment chip, and the piece of an
// address field that a completion looks up and replaces.

#include <cstdint>
#include <string>
#include <string_view>

namespace kivo {

// The body before anything is typed: for a reply or forward an empty line to write on above the
// signature and the quote; otherwise the text with the signature under it.
std::string composeBody(std::string_view mode, std::string_view signatureBlock, std::string_view body);

enum class ComposeFocus { to, subject, body };

// The field that gets the caret when the window opens.
ComposeFocus firstFocus(int focusBody, std::u16string_view to, std::u16string_view subject,
                        std::string_view mode);

// The trimmed subject, else "Reply", "Forward" or "New message" by mode; the window's title adds " — Kivo".
std::u16string composeHeading(std::u16string_view subject, std::string_view mode);

// The body after the sending mailbox changed from one signature block to another (either may be empty):
// the old block replaced where it still stands, or removed with the line feeds before it; a new block
// placed before the quoted or forwarded text (`initialBody`) when that is still there, else at the end;
// the body left alone when the old block was edited away.
std::u16string switchSignature(std::u16string_view body, std::u16string_view oldBlock,
                               std::u16string_view newBlock, std::u16string_view initialBody);

// An address field's text without the blanks around it and without separators (spaces, commas and
// semicolons) at its end.
std::string trimAddressText(std::string_view text);

// Whether the user's own lines of the body speak of an attachment: lines from the top, quoted lines
// (">") skipped, up to a line starting "-- " or "On ", checked for "attach" in any letter case.
bool mentionsAttachment(std::string_view body);

// The entry of an address field that the caret is in: from after the last "," or ";" before the caret to
// the first one at or after it (`end` is the text's length when there is none).
struct AddressEntry {
    size_t start = 0;
    size_t end = 0;
};
AddressEntry addressEntryAt(std::u16string_view text, size_t caret);

// The typed piece to complete: from the entry's start to the caret, blanks cut.
std::u16string suggestionFragment(std::u16string_view text, size_t caret);

// The field's text with the caret's entry replaced by a completion (`address`, display text), which is
// followed by ", " and, after the first entry, preceded by one space; `caret` is set after it.
std::u16string replaceAddressEntry(std::u16string_view text, size_t& caret, std::u16string_view address);

}  // namespace kivo
