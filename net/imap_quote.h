#pragma once
// Command pieces and the one way string arguments (folder names, user names, passwords, search texts)
// reach the server: quoted, or as a literal when quoting cannot carry them.

#include <string>
#include <string_view>

namespace kivo {

// One piece of a command. Plain pieces carry the command words, spaces and sequence sets as they are;
// a literal piece travels as an IMAP literal.
struct ImapArg {
    std::string text;
    bool literal = false;
};

// A literal when the text holds CR, LF, NUL or a byte of 0x80 and above; otherwise a quoted string
// with a backslash before every double quote and backslash.
ImapArg imapString(std::string_view text);

}  // namespace kivo
