// The offline queue of a server mailbox: every change goes out with an op id of its own, waits in the
// Store's queue while the server can't take it, and is replayed oldest first, one replay at a time per
// mailbox.

#include "core/activity_log.h"
#include "core/base64.h"
#include "core/error.h"
#include "core/random.h"
#include "net/server_link.h"
#include "store/store.h"
#include "sync/server_actions.h"
#include "sync/session.h"

namespace kivo {

namespace {

// Answers of the server after which a change that keeps failing for a passing reason is told to the user
// (once; it stays queued), and after which a change the server keeps failing on with a readable error is
// dropped. Replays that never reached the server don't count.
constexpr int kTriesKept = 5;

// Failures that may pass by themselves: the change waits in the queue.
bool worthQueueing(const LinkError& e) {
    return e.transient || e.status >= 500;
}

// No answer at all, or an answer that is not the server's own (a captive portal's redirect or page, a
// proxy's error): the server can't be reached from here now. A call this PC can't make at all (it is not
// linked) is neither.
bool serverNotReached(const LinkError& e) {
    return !e.fromServer && (e.transient || e.status != 0);
}

}  // namespace

Json Session::serverOp(const std::string& action, Json& args, bool queueIfOffline) {
    args.set("account", account.remoteId);
    const std::string opId = randomHex(12);
    args.set("op", opId);
    if (!queueIfOffline) return link().call(action, args, callTimeout(opTimeoutSec(action)));

    // Held through the send, so that no replay of another Session sends queued changes meanwhile and this
    // change never overtakes one of them.
    std::lock_guard replay(*replayMutex_);
    if (store.opCount(account.id) > 0) {
        bool stalled = false;
        replayLocked(&stalled);  // its sentences have gone to the user already
        if (stalled || store.opCount(account.id) > 0) return queueChange(action, args, opId);
    }
    try {
        return link().call(action, args, callTimeout(opTimeoutSec(action)));
    } catch (const LinkError& e) {
        if (!worthQueueing(e)) throw;
    }
    return queueChange(action, args, opId);
}

std::vector<std::string> Session::replayOps(bool* stalled) {
    std::lock_guard replay(*replayMutex_);
    return replayLocked(stalled);
}

std::vector<std::string> Session::replayOpsIfFree(bool* stalled, bool* busy) {
    std::unique_lock replay(*replayMutex_, std::try_to_lock);
    if (busy) *busy = !replay.owns_lock();
    if (!replay.owns_lock()) {
        if (stalled) *stalled = false;
        return {};
    }
    return replayLocked(stalled);
}

std::vector<std::string> Session::replayLocked(bool* stalled) {
    if (stalled) *stalled = false;
    std::vector<std::string> told;
    for (const OfflineOp& op : store.ops(account.id)) {
        Json args;
        try {
            args = Json::parse(op.args);
        } catch (const std::exception&) {
            logEvent("warn", account.email, "Dropped a queued \"" + op.action + "\" that couldn't be read");
            store.deleteOp(op.id);
            continue;
        }
        try {
            link().call(op.action, args, callTimeout(opTimeoutSec(op.action)));
            store.deleteOp(op.id);
            continue;
        } catch (const LinkError& e) {
            if (e.unlinked) throw;
            // Only the server's own answer can refuse a change or count as one of its tries: otherwise
            // the change waits as it is.
            if (serverNotReached(e)) {
                if (stalled) *stalled = true;
                return told;
            }
            if (e.transient || (e.status >= 500 && op.tries < kTriesKept)) {
                if (stalled) *stalled = true;
                store.bumpOpTries(op.id);
                if (e.transient && op.tries + 1 == kTriesKept) {
                    std::string text = "Still can't " + refusalVerb(op.action) +
                                       " made while offline (it stays queued): " + e.what();
                    warn(text);
                    told.push_back(std::move(text));
                }
                return told;
            }
            std::string text = "Couldn't " + refusalVerb(op.action) + " made while offline: " + e.what();
            keepRefusedMessage(op, args, text);
            store.deleteOp(op.id);
            warn(text);
            told.push_back(std::move(text));
        }
    }
    return told;
}

void Session::keepRefusedMessage(const OfflineOp& op, const Json& args, const std::string& reason) {
    if (op.action != "send_raw" && op.action != "append_raw") return;
    std::string raw = base64Decode(args.get("raw").asString());
    if (!raw.empty()) store.keepLocalDraft(account.id, raw, reason);
}

Json Session::queueChange(const std::string& action, Json& args, const std::string& opId) {
    // At most one queued save per draft: the newest content, replacing the server copy that the first
    // save made offline was to replace.
    const std::string key = args.get("dkey").asString();
    if (!key.empty()) {
        for (const OfflineOp& older : store.ops(account.id)) {
            if (older.action != action) continue;
            Json olderArgs;
            try {
                olderArgs = Json::parse(older.args);
            } catch (const std::exception&) {
                continue;
            }
            if (olderArgs.get("dkey").asString() != key) continue;
            const int64_t olderReplace = olderArgs.get("replace").asInt(0);
            if (args.get("replace").asInt(0) == 0 && olderReplace != 0) args.set("replace", olderReplace);
            store.deleteOp(older.id);
        }
    }
    store.queueOp(account.id, opId, action, args.dump());
    Json queued = Json::object();
    queued.set("queued", true);
    return queued;
}

}  // namespace kivo
