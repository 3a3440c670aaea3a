// Changing message flags, and removing messages marked \Deleted.
#include <algorithm>

#include "core/error.h"
#include "core/text.h"
#include "net/imap.h"
#include "net/imap_seqset.h"

namespace kivo {

void Imap::storeFlags(const std::vector<uint64_t>& uids, const std::string& op,
                      const std::vector<std::string>& flags) {
    if (uids.empty()) return;
    std::vector<uint64_t> sorted = uids;
    // .SILENT: the server sends no FETCH lines back; any untagged lines that come are ignored, not kept.
    command("UID STORE " + uidSet(sorted) + " " + op + ".SILENT (" + join(flags, " ") + ")", true,
            [](std::string&&) {});
}

void Imap::expunge(const std::vector<uint64_t>& uids) {
    if (uids.empty()) return;
    std::vector<uint64_t> sorted = uids;
    const std::string set = uidSet(sorted);
    if (hasCap("UIDPLUS")) {
        command("UID EXPUNGE " + set, true);
        return;
    }
    // A plain EXPUNGE takes every message marked \Deleted, also those another client marked and left for
    // its own expunge, which may never come: those marks are lifted around it and set again. A failure in
    // between leaves such a message unmarked, never gone.
    std::vector<uint64_t> others;
    for (uint64_t uid : uidSearch({{"DELETED", false}}, false)) {
        if (!std::binary_search(sorted.begin(), sorted.end(), uid)) others.push_back(uid);
    }
    storeFlags(others, "-FLAGS", {"\\Deleted"});
    const ImapReply reply = command("EXPUNGE", false);
    storeFlags(others, "+FLAGS", {"\\Deleted"});
    if (reply.status != "OK") throw ImapError("IMAP EXPUNGE failed: " + reply.text);
}

void Imap::deleteUids(const std::vector<uint64_t>& uids) {
    if (uids.empty()) return;
    storeFlags(uids, "+FLAGS", {"\\Deleted"});
    expunge(uids);
}

}  // namespace kivo
