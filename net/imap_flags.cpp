// Changing message flags, and removing messages marked \Deleted.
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
    if (hasCap("UIDPLUS") && !uids.empty()) {
        std::vector<uint64_t> sorted = uids;
        command("UID EXPUNGE " + uidSet(sorted), true);
    } else {
        command("EXPUNGE", true);
    }
}

void Imap::deleteUids(const std::vector<uint64_t>& uids) {
    if (uids.empty()) return;
    storeFlags(uids, "+FLAGS", {"\\Deleted"});
    expunge(uids);
}

}  // namespace kivo
