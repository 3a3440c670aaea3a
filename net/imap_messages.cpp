// Storing, copying and moving messages.
#include <algorithm>

#include "core/text.h"
#include "net/imap.h"
#include "net/imap_seqset.h"

namespace kivo {

namespace {

// Every LF not preceded by CR gets one; CR LF pairs and lone CRs stay.
std::string withCrlf(const std::string& raw) {
    std::string out;
    out.reserve(raw.size() + raw.size() / 40);
    size_t from = 0;
    for (size_t lf = raw.find('\n'); lf != std::string::npos; lf = raw.find('\n', lf + 1)) {
        if (lf > 0 && raw[lf - 1] == '\r') continue;
        out.append(raw, from, lf - from);
        out += "\r";
        from = lf;
    }
    out.append(raw, from, std::string::npos);
    return out;
}

}  // namespace

uint64_t Imap::append(const std::string& folder, const std::string& raw,
                      const std::vector<std::string>& flags) {
    const ImapReply reply = command({{"APPEND ", false},
                                     imapString(folder),
                                     {" (" + join(flags, " ") + ") ", false},
                                     {withCrlf(raw), true}},
                                    true);
    // UIDPLUS: "[APPENDUID <uidvalidity> <uid>]".
    const size_t code = ifind(reply.text, "[APPENDUID ");
    if (code == std::string::npos) return 0;
    const std::vector<std::string> words = splitWords(std::string_view(reply.text).substr(code + 11));
    if (words.size() < 2) return 0;
    return toUint(trim(words[1], "]"), 0);
}

namespace {

// The COPYUID code of a COPY's tagged answer or a MOVE's untagged OK: "[COPYUID <uidvalidity> <source
// UIDs> <destination UIDs>]", the two sets pairing their UIDs in the order written. Only UIDs that were
// moved (`asked`, sorted) count; a code that doesn't read as one, pairs unequal counts or holds a
// number out of range tells nothing.
CopiedUids copiedUids(const ImapReply& reply, const std::vector<uint64_t>& asked) {
    CopiedUids copied;
    std::string_view found;
    for (const std::string& line : reply.lines) {
        if (istartsWith(line, "* OK [COPYUID ")) found = line;
    }
    if (found.empty()) found = reply.text;
    const size_t code = ifind(found, "[COPYUID ");
    if (code == std::string_view::npos) return copied;
    const std::vector<std::string> words = splitWords(found.substr(code + 9));
    std::vector<uint64_t> from, to;
    if (words.size() < 3 || !words[2].ends_with(']')) return copied;
    const std::string_view last = std::string_view(words[2]).substr(0, words[2].size() - 1);
    // Read without raising: the messages have moved whatever this code says.
    if (!parseUint(words[0], copied.uidvalidity) || copied.uidvalidity > kImapMaxNumber ||
        !listUids(words[1], asked.size(), from) || !listUids(last, asked.size(), to) ||
        from.size() != to.size() || *std::max_element(to.begin(), to.end()) > kImapMaxNumber) {
        return CopiedUids{};
    }
    for (size_t i = 0; i < from.size(); ++i) {
        if (std::binary_search(asked.begin(), asked.end(), from[i])) copied.uids[from[i]] = to[i];
    }
    return copied;
}

}  // namespace

CopiedUids Imap::copy(const std::vector<uint64_t>& uids, const std::string& dest) {
    if (uids.empty()) return {};
    std::vector<uint64_t> sorted = uids;
    return copiedUids(command({{"UID COPY " + uidSet(sorted) + " ", false}, imapString(dest)}, true), sorted);
}

// Without MOVE: copy, mark, expunge; a failure part-way leaves the messages in both folders (and
// marked \Deleted after the second step). Nothing is undone.
CopiedUids Imap::move(const std::vector<uint64_t>& uids, const std::string& dest) {
    if (uids.empty()) return {};
    if (hasCap("MOVE")) {
        std::vector<uint64_t> sorted = uids;
        return copiedUids(command({{"UID MOVE " + uidSet(sorted) + " ", false}, imapString(dest)}, true),
                          sorted);
    }
    CopiedUids copied = copy(uids, dest);
    deleteUids(uids);
    return copied;
}

}  // namespace kivo
