// Mirroring the folders of a server mailbox: the server's "sync" in its quick and paged full forms, the
// counters of every folder, and the bodies of recent mail fetched ahead so that they open offline.

#include <algorithm>
#include <set>

#include "core/base64.h"
#include "core/error.h"
#include "core/text.h"
#include "net/imap.h"
#include "net/imap_seqset.h"
#include "net/server_link.h"
#include "store/store.h"
#include "sync/head_parsing.h"
#include "sync/server_actions.h"
#include "sync/session.h"
#include "sync/uid_chunks.h"

namespace kivo {

namespace {

constexpr int kQuickSyncSec = 90;
constexpr int kCountsSec = 40;
// How many of the highest known UIDs a quick sync compares: of 1000 known, the last 300. Flag
// changes and removals among older ones are noticed only by the full form.
constexpr size_t kRecentUids = 300;
// Bounds the paging, so a server that keeps answering "more" can't hold the sync for ever.
constexpr int kFullRequests = 40;
constexpr size_t kBodiesPerRequest = 100;
constexpr int kLongCallSec = 180;

// The bits of "flags".
constexpr int64_t kSeen = 1, kFlagged = 2, kAnswered = 4, kDraft = 8;

// The reply's "flags", which must be there when the request asked for them: without it every stored row
// would look gone.
const Json& flagsOf(const Json& reply) {
    // An empty object passes this check: it means that every UID asked about is gone.
    const Json& flags = reply.get("flags");
    if (flags.kind != Json::Kind::Object)
        throw LinkError("Bad reply from the server: its folder update has no \"flags\"", 200, false, false);
    return flags;
}

// A count of the reply; what is missing, negative or not a number is 0.
uint64_t count(const Json& value) {
    return static_cast<uint64_t>(std::max<int64_t>(value.asInt(0), 0));
}

// The figures every answer of "sync" brings: "exists" and the "counts" of the folder.
void takeFigures(const Json& reply, FolderState& state) {
    state.exists = count(reply.get("exists"));
    state.messages = count(reply.get("counts").get("messages"));
    state.unseen = count(reply.get("counts").get("unseen"));
}

}  // namespace

// Replays the offline queue, tries the quick form, and goes on to the paged full form when the
// quick one can't be used, is not granted or leaves more to fetch. Returns the UIDs of the heads
// received, in order of arrival, those of a quick reply included.
std::vector<uint64_t> Session::syncServerFolder(const std::string& folder, bool quick) {
    bool stalled = false;
    replayOps(&stalled);  // what it tells has gone to the user already
    if (stalled) throw LinkError("The server can't be reached", 0, true, false);

    // Changes still queued have not reached the server, so its flags may be older than what the
    // user set here. One queued change in any folder of the account keeps the stored flags as they
    // are; removals are still followed.
    const bool pending = store.opCount(account.id) != 0;
    FolderState state = store.folderState(account.id, folder);
    std::vector<uint64_t> stored = store.uidsFrom(account.id, folder, 0);
    std::set<uint64_t> known(stored.begin(), stored.end());
    std::vector<uint64_t> result;
    const int days = linkDays(store);

    // Writes the server's flag bits of a UID, or notes it gone when the server has none.
    auto follow = [&](const Json& flags, uint64_t uid, std::vector<uint64_t>& gone) {
        // A message without flags comes as 0, which is not Null: it stays and its four flags are
        // cleared. Bits of 5 (1 + 4) mean seen and answered.
        const Json& bits = flags.get(std::to_string(uid));
        if (bits.kind == Json::Kind::Null) {
            gone.push_back(uid);
        } else if (!pending) {
            const int64_t b = bits.asInt(0);
            store.setFlags(account.id, folder, uid, b & kSeen, b & kFlagged, b & kAnswered, b & kDraft);
        }
    };
    // Stores the reply's heads and takes their UIDs into `known` and the result.
    auto takeHeads = [&](const Json& reply) {
        std::vector<MsgHead> heads;
        for (const Json& item : reply.get("heads").items()) heads.push_back(headFromJson(item));
        store.saveHeads(account.id, folder, heads);
        for (const MsgHead& head : heads) {
            known.insert(head.uid);
            result.push_back(head.uid);
        }
        return heads.size();
    };

    // The quick form compares with what is stored, so it needs a UIDVALIDITY and at least one
    // known UID; reading the last element of an empty set would be undefined.
    if (quick && state.uidvalidity != 0 && !known.empty()) {
        const std::vector<uint64_t> recent(
            known.size() > kRecentUids ? std::prev(known.end(), kRecentUids) : known.begin(), known.end());
        Json args = Json::object();
        args.set("folder", folder);
        args.set("uv", state.uidvalidity);
        args.set("quick", true);
        args.set("last", *known.rbegin());
        args.set("recent", uidSetOf(recent));
        args.set("days", days);
        args.set("have", uidSetOf({known.begin(), known.end()}));
        const Json reply = serverCall("sync", args, kQuickSyncSec);
        if (reply.get("quick").asBool(false)) {
            const Json& flags = flagsOf(reply);
            std::vector<uint64_t> gone;
            for (uint64_t uid : recent) follow(flags, uid, gone);
            store.deleteHeads(account.id, folder, gone);
            for (uint64_t uid : gone) known.erase(uid);
            takeHeads(reply);
            // Never lowered here: a missing "uidnext" counts as 0 and must not wipe the stored
            // figure.
            state.uidnext = std::max(state.uidnext, count(reply.get("uidnext")));
            takeFigures(reply, state);
            store.saveFolderState(account.id, folder, state);
            // With "more" the full form carries on from the updated `known`. `stored` is still the
            // list from the start, so the first full page compares the flags of all those UIDs.
            if (!reply.get("more").asBool(false)) return result;
        }
    }

    for (int request = 0; request < kFullRequests; ++request) {
        Json args = Json::object();
        args.set("folder", folder);
        args.set("uv", state.uidvalidity);
        args.set("days", days);
        args.set("have", uidSetOf({known.begin(), known.end()}));
        // Flags are compared on the first page alone; later pages only bring heads.
        if (request > 0) args.set("skipflags", true);
        const Json reply = longServerCall("sync", args);
        if (request == 0) {
            // Must come before takeHeads, or the clearing would remove the heads just received.
            // With `stored` empty there is nothing to compare, so the reply needs no "flags".
            if (reply.get("reset").asBool(false)) {
                store.clearFolder(account.id, folder);
                known.clear();
                stored.clear();
            }
            if (!stored.empty()) {
                const Json& flags = flagsOf(reply);
                std::vector<uint64_t> gone;
                for (uint64_t uid : stored) follow(flags, uid, gone);
                store.deleteHeads(account.id, folder, gone);
                for (uint64_t uid : gone) known.erase(uid);
            }
        }
        const size_t received = takeHeads(reply);
        state.uidvalidity = count(reply.get("uv"));
        state.uidnext = count(reply.get("uidnext"));
        takeFigures(reply, state);
        // A page without heads ends the loop even if "more" is set: `known` has not grown, so the
        // next request would name the same "have".
        if (!reply.get("more").asBool(false) || received == 0) break;
    }
    // Saved once, after the last page. If a request throws midway, the heads of earlier pages are
    // already stored but their figures are not.
    store.saveFolderState(account.id, folder, state);
    return result;
}

// A server mailbox gets the figures of all its folders in one call; any other kind needs a status
// request for each folder.
void Session::refreshCounts() {
    if (account.kind == "server") {
        Json args = Json::object();
        const Json reply = link().call("counts", args, callTimeout(kCountsSec));
        const Json& folders = reply.get("counts").get(std::to_string(account.remoteId)).get("folders");
        for (const auto& [name, figures] : folders.members()) {
            FolderState state = store.folderState(account.id, name);
            const uint64_t messages = count(figures.get("messages"));
            const uint64_t unseen = count(figures.get("unseen"));
            // Unchanged figures cost no write to the store.
            if (state.messages == messages && state.unseen == unseen) continue;
            state.messages = messages;
            state.unseen = unseen;
            store.saveFolderState(account.id, name, state);
        }
        return;
    }
    for (const Folder& folder : store.folders(account.id))
        if (!folder.noSelect() && !folder.hasFlag("\\All")) storeFolderCounts(folder.name);
}

void Session::storeFolderCounts(const std::string& folder) {
    const FolderCounts counts = imap().status(folder);
    // The stored state is read first and only two figures replaced, so its UIDVALIDITY and next
    // UID survive.
    FolderState state = store.folderState(account.id, folder);
    if (state.messages == counts.messages && state.unseen == counts.unseen) return;
    state.messages = counts.messages;
    state.unseen = counts.unseen;
    store.saveFolderState(account.id, folder, state);
}

// For a server mailbox this refreshes every folder and reads the answer back from the store; a
// folder the reply leaves out keeps its earlier figures.
FolderCounts Session::folderCounts(const std::string& folder) {
    if (account.kind != "server") return imap().status(folder);
    refreshCounts();
    const FolderState state = store.folderState(account.id, folder);
    return FolderCounts{state.messages, state.unseen};
}

int64_t Session::prefetchBodies(uint64_t limit) {
    // Capped before the cast, since a larger limit would not fit and could turn negative.
    const int32_t most = static_cast<int32_t>(std::min<uint64_t>(limit, INT32_MAX));
    // Grouped because a request for bodies names a single folder and its UIDVALIDITY.
    std::map<std::string, std::vector<uint64_t>> byFolder;
    for (const BodyRef& ref : store.bodiesToFetch(account.id, linkDays(store), most))
        byFolder[ref.folder].push_back(ref.uid);
    int64_t stored = 0;
    for (const auto& entry : byFolder) {
        const std::string& folder = entry.first;
        const uint64_t uv = store.folderState(account.id, folder).uidvalidity;
        forEachChunk(entry.second, kBodiesPerRequest, [&](const std::vector<uint64_t>& chunk) {
            stored += fetchServerBodies(folder, chunk, uv, kLongCallSec);
        });
    }
    return stored;
}

}  // namespace kivo
