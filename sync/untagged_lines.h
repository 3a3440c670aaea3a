#pragma once
// What a line the IMAP server sends unasked (during IDLE or with a NOOP's answer) says about the selected
// folder. Pure functions of the line.

#include <string_view>

namespace kivo {

// An untagged EXISTS or RECENT ("* 12 EXISTS"): new mail.
bool isNewMailLine(std::string_view line);
// An untagged FETCH or EXPUNGE: flags changed or a message went.
bool isChangeLine(std::string_view line);

}  // namespace kivo
