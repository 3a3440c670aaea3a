#pragma once
// The rules a new folder name follows on an IMAP mailbox: which hierarchy delimiter applies, what a name
// may hold, and where a folder made at the top level goes.

#include <string>
#include <vector>

#include "core/folder.h"

namespace kivo {

// The delimiter of the folder called `name` when it has one, else the first one in the list, else empty:
// a server without a delimiter keeps its folders flat, and no folder lies below another.
std::string folderDelimiter(const std::vector<Folder>& folders, const std::string& name);

// Raises Error when the name, trimmed, is empty, holds the delimiter, holds *, %, CR, LF or a double quote,
// or holds another control character (TAB, C0, DEL, C1).
void checkFolderName(const std::string& name, const std::string& delim);

// What a folder made at the top level is prefixed with: "INBOX" and the delimiter on a server whose every
// folder besides INBOX lies below INBOX (and at least one does), else nothing (always without a delimiter).
std::string topLevelPrefix(const std::vector<Folder>& folders, const std::string& delim);

// The folder is `folder` itself or lies below it.
bool isAtOrBelow(const std::string& name, const std::string& folder, const std::string& delim);

}  // namespace kivo
