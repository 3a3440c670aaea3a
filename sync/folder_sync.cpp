// Keeping an IMAP folder's newest messages in step with the server: one flags-only FETCH of the window
// and one count query in the steady state, none where the window holds the whole folder (its rows are
// then the counts); whole heads only for messages this PC does not hold yet.

#include <algorithm>
#include <optional>

#include "core/text.h"
#include "net/imap.h"
#include "store/store.h"
#include "sync/head_parsing.h"
#include "sync/session.h"

namespace kivo {

namespace {

bool sameFlags(const StoredFlags& row, const MsgHead& head) {
    return row.seen == head.seen && row.flagged == head.flagged && row.answered == head.answered &&
           row.draft == head.draft;
}

}  // namespace

std::vector<uint64_t> Session::syncFolder(const std::string& folder, int limit, bool quick) {
    if (account.kind == "server") return syncServerFolder(folder, quick);
    Imap& client = imap();
    const SelectInfo info = client.select(folder, false, true);
    const FolderState before = store.folderState(account.id, folder);
    const bool replaced = before.uidvalidity != 0 && before.uidvalidity != info.uidvalidity;
    if (replaced) store.clearFolder(account.id, folder);

    std::vector<uint64_t> fresh;
    // The folder's counters, when its rows tell them: an empty folder, or a window that holds it whole.
    std::optional<FolderCounts> counted;
    if (info.exists == 0) {
        counted = FolderCounts{};
        store.deleteHeads(account.id, folder, store.uidsFrom(account.id, folder, 0));
    } else {
        const uint64_t window = static_cast<uint64_t>(std::max(limit, 1));
        const uint64_t start = window < info.exists ? info.exists - window + 1 : 1;
        std::map<uint64_t, ImapItems> onServer =
            client.fetch(std::to_string(start) + ":*", "(UID FLAGS)", false);
        if (start == 1 && onServer.size() <= window) counted = FolderCounts{onServer.size(), 0};
        // A server that answers with more than the window asked for still leaves no more rows than it.
        while (onServer.size() > window) onServer.erase(onServer.begin());

        // Rows whose message left the window (expunged, moved, pushed out by newer mail) go; the flags of
        // the others follow the server's, written only where they differ.
        const std::vector<StoredFlags> stored = store.storedFlags(account.id, folder);
        std::vector<uint64_t> gone;
        for (const StoredFlags& row : stored) {
            if (!onServer.count(row.uid)) gone.push_back(row.uid);
        }
        store.deleteHeads(account.id, folder, gone);
        auto row = stored.begin();
        for (const auto& [uid, items] : onServer) {
            const MsgHead head = parseFetchHead(uid, items);
            if (counted && !head.seen) ++counted->unseen;
            while (row != stored.end() && row->uid < uid) ++row;
            if (row == stored.end() || row->uid != uid) {
                fresh.push_back(uid);
                continue;
            }
            if (!sameFlags(*row, head))
                store.setFlags(account.id, folder, uid, head.seen, head.flagged, head.answered, head.draft);
        }

        // New to INBOX is new mail, whichever synchronisation (a watcher's, a check for mail) stores it
        // first; a folder read again under a new UIDVALIDITY holds no new mail.
        fetchAndSaveHeads(folder, fresh, nullptr, iequals(folder, "INBOX") && !replaced);
    }

    const FolderCounts counts = counted ? *counted : client.status(folder);
    const FolderState after{info.uidvalidity, info.uidnext, info.exists, counts.messages, counts.unseen};
    // Nothing is written when nothing changed.
    if (after.uidvalidity != before.uidvalidity || after.uidnext != before.uidnext ||
        after.exists != before.exists || after.messages != before.messages || after.unseen != before.unseen) {
        store.saveFolderState(account.id, folder, after);
    }
    return fresh;
}

}  // namespace kivo
