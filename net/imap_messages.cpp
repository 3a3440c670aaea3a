// Storing, copying and moving messages.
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

void Imap::copy(const std::vector<uint64_t>& uids, const std::string& dest) {
    if (uids.empty()) return;
    std::vector<uint64_t> sorted = uids;
    command({{"UID COPY " + uidSet(sorted) + " ", false}, imapString(dest)}, true);
}

// Without MOVE: copy, mark, expunge; a failure part-way leaves the messages in both folders (and
// marked \Deleted after the second step). Nothing is undone.
void Imap::move(const std::vector<uint64_t>& uids, const std::string& dest) {
    if (uids.empty()) return;
    if (hasCap("MOVE")) {
        std::vector<uint64_t> sorted = uids;
        command({{"UID MOVE " + uidSet(sorted) + " ", false}, imapString(dest)}, true);
        return;
    }
    copy(uids, dest);
    deleteUids(uids);
}

}  // namespace kivo
