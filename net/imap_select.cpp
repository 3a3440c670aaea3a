// Opening a folder, searching it, and counting a folder's messages.
#include <algorithm>

#include "core/ascii.h"
#include "core/error.h"
#include "core/text.h"
#include "net/imap.h"

namespace kivo {

namespace {

// The numbers of a "* SEARCH" line (the keyword in any case) in their order; words that are not numbers
// are skipped, and any other line adds nothing.
void readSearchNumbers(std::string_view line, std::vector<uint64_t>& uids) {
    size_t i = 0;
    while (i < line.size() && isAsciiSpace(line[i])) ++i;
    if (!istartsWith(line.substr(i), "* SEARCH")) return;
    i += 8;
    while (i < line.size()) {
        while (i < line.size() && isAsciiSpace(line[i])) ++i;
        const size_t start = i;
        while (i < line.size() && !isAsciiSpace(line[i])) ++i;
        uint64_t uid = 0;
        if (i > start && parseUint(line.substr(start, i - start), uid)) uids.push_back(uid);
    }
}

}  // namespace

bool Imap::isSelected(const std::string& folder) const {
    return selected.size() == folder.size() + 3 && selected.starts_with(folder) &&
           (selected.ends_with(":rw") || selected.ends_with(":ro"));
}

SelectInfo Imap::select(const std::string& folder, bool readOnly, bool force) {
    const std::string selection = folder + (readOnly ? ":ro" : ":rw");
    if (!force && selected == selection) return {exists, uidvalidity, uidnext};

    // The server leaves the old folder as soon as it takes the command: when it then refuses the new
    // one, nothing is selected.
    selected.clear();
    const ImapReply reply = command({{readOnly ? "EXAMINE " : "SELECT ", false}, imapString(folder)}, true);
    SelectInfo info;
    for (const std::string& line : reply.lines) {
        if (line.size() > 2 && line[0] == '*') {
            const std::vector<std::string> words = splitWords(line);
            // A count out of range is a bad answer: nothing may be read, or wiped, as if the folder were
            // empty.
            if (words.size() >= 3 && iequals(words[2], "EXISTS")) readImapNumber(words[1], info.exists);
        }
        responseCodeNumber(line, "[UIDVALIDITY ", info.uidvalidity);
        responseCodeNumber(line, "[UIDNEXT ", info.uidnext);
    }
    selected = selection;
    exists = info.exists;
    uidvalidity = info.uidvalidity;
    uidnext = info.uidnext;
    return info;
}

std::vector<uint64_t> Imap::uidSearch(const std::vector<ImapArg>& criteria, bool utf8) {
    std::vector<ImapArg> pieces;
    pieces.reserve(criteria.size() + 1);
    pieces.push_back({utf8 ? "UID SEARCH CHARSET UTF-8 " : "UID SEARCH ", false});
    pieces.insert(pieces.end(), criteria.begin(), criteria.end());
    // The numbers are read off each line as it arrives; neither the lines nor their words are kept.
    std::vector<uint64_t> uids;
    command(pieces, true, [&uids](std::string&& line) { readSearchNumbers(line, uids); });
    std::sort(uids.begin(), uids.end());
    return uids;
}

FolderCounts Imap::status(const std::string& folder) {
    // A refusal is no error: the counts of the selected folder can come from elsewhere.
    const ImapReply reply =
        command({{"STATUS ", false}, imapString(folder), {" (MESSAGES UNSEEN)", false}}, false);
    FolderCounts counts;
    for (const std::string& line : reply.lines) {
        const ImapValue value = parseImapValue(line);
        const ImapValue& word = value.at(1);
        if (!word.isText() || !iequals(word.text, "STATUS")) continue;
        const ImapValue& pairs = value.at(3);
        for (size_t i = 0; i + 1 < pairs.items.size(); i += 2) {
            const std::string name = upper(pairs.items[i].text);
            if (name == "MESSAGES") {
                counts.messages = toUint(pairs.items[i + 1].text, 0);
            } else if (name == "UNSEEN") {
                counts.unseen = toUint(pairs.items[i + 1].text, 0);
            }
        }
    }
    if (isSelected(folder)) {
        if (counts.unseen == 0) {
            try {
                counts.unseen = uidSearch({{"UNSEEN", false}}, false).size();
            } catch (const Error&) {
                // Without a search the count stays 0, as when the server gives none.
            }
        }
        if (counts.messages == 0) counts.messages = exists;
    }
    return counts;
}

}  // namespace kivo
