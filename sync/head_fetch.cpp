// Fetching the whole heads of messages a folder sync or a server search found, and keeping them as the
// folder's list rows.

#include <algorithm>

#include "net/imap.h"
#include "net/imap_seqset.h"
#include "store/store.h"
#include "sync/head_parsing.h"
#include "sync/session.h"
#include "sync/uid_chunks.h"

namespace kivo {

namespace {

// Heads are fetched and stored this many at a time.
constexpr size_t kHeadsPerFetch = 100;
constexpr const char* kHeadItems = "(UID FLAGS INTERNALDATE RFC822.SIZE ENVELOPE BODYSTRUCTURE)";

}  // namespace

void Session::fetchAndSaveHeads(const std::string& folder, const std::vector<uint64_t>& uids,
                                std::vector<MsgHead>* found, bool arrived) {
    Imap& client = imap();
    forEachChunk(uids, kHeadsPerFetch, [&](std::vector<uint64_t> chunk) {
        // Sorted in place, so that what the server sends can be looked up in it.
        const std::string set = uidSet(chunk);
        std::vector<MsgHead> heads;
        heads.reserve(chunk.size());
        for (const auto& [uid, items] : client.fetch(set, kHeadItems, true)) {
            // Only what was asked for: a row outside a synchronised window would never leave.
            if (std::binary_search(chunk.begin(), chunk.end(), uid))
                heads.push_back(parseFetchHead(uid, items));
        }
        store.saveHeads(account.id, folder, heads, arrived);
        if (found) found->insert(found->end(), heads.begin(), heads.end());
    });
}

}  // namespace kivo
