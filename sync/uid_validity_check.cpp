// The check every change by UID makes on IMAP: the UIDs in the store were read under the folder's
// UIDVALIDITY then; when the server's differs, the folder was replaced (deleted and made again by another
// program, or renumbered) and the same numbers name other messages.

#include <exception>

#include "core/error.h"
#include "core/imap_utf7.h"
#include "net/imap.h"
#include "store/store.h"
#include "sync/session.h"

namespace kivo {

namespace {

// The window a folder is read again with, as every caller reads it.
constexpr int kReadAgainWindow = 200;

}  // namespace

Imap& Session::selectForUids(const std::string& folder, bool force) {
    Imap& client = imap();
    const uint64_t onServer = client.select(folder, false, force).uidvalidity;
    const uint64_t stored = store.folderState(account.id, folder).uidvalidity;
    // A folder never read (0) has no numbers of an older generation to mix up.
    if (stored == 0 || stored == onServer) return client;
    try {
        syncFolder(folder, kReadAgainWindow, false);
    } catch (const std::exception&) {
        // Read again at its next synchronisation; nothing was changed either way.
    }
    throw Error(decodeImapUtf7(folder) +
                " was replaced on the server, so nothing was changed; its messages have been read again");
}

}  // namespace kivo
