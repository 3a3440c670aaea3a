// Messages of a mailbox: the body cache, fetching raw messages from IMAP or the Kivo server, and flags.
#include <exception>

#include "core/base64.h"
#include "core/error.h"
#include "core/text.h"
#include "net/imap.h"
#include "store/store.h"
#include "sync/server_actions.h"
#include "sync/session.h"

namespace kivo {

namespace {

// Time-out in seconds for a "raw" call, which may carry one message or a whole batch.
// fetchServerBodies takes its own value as a parameter, so its callers can choose another.
constexpr int kRawCallSec = 120;
const char* const kNotFoundText = "Message not found (it may have been moved or deleted)";
const char* const kNotHereYetText =
    "This message isn't on this PC yet, and the server can't be reached right now.";

// Fills in only what identifies the message; each caller sets raw before it runs parseMessage.
Message emptyMessage(const Account& account, const std::string& folder, uint64_t uid, uint64_t uidvalidity) {
    Message message;
    message.account = account.id;
    message.folder = folder;
    message.uid = uid;
    message.uidvalidity = uidvalidity;
    return message;
}

Json rawArgs(const std::string& folder, const std::vector<uint64_t>& uids, uint64_t uidvalidity) {
    Json args = Json::object();
    args.set("folder", folder);
    args.set("uids", uidsJson(uids));
    args.set("uv", uidvalidity);
    return args;
}

}  // namespace

// Answers from the store alone, without selecting the folder or calling a server. An empty result
// means either that no UIDVALIDITY is on record for the folder or that the body isn't stored under
// it.
std::optional<Message> Session::cachedMessage(const std::string& folder, uint64_t uid) {
    const uint64_t uidvalidity = store.folderState(account.id, folder).uidvalidity;
    if (uidvalidity == 0) return std::nullopt;
    std::optional<std::string> body = store.body(account.id, folder, uidvalidity, uid);
    if (!body) return std::nullopt;
    Message message = emptyMessage(account, folder, uid, uidvalidity);
    message.raw = std::move(*body);
    store.touchBody(account.id, folder, uid);
    parseMessage(message);
    return message;
}

// On IMAP the cache is looked up under the UIDVALIDITY the server reports now, not the stored one,
// so a body saved under an older generation of the folder is never taken for this UID. With
// markSeen, selectForUids throws before anything is fetched if the folder was replaced.
Message Session::loadMessage(const std::string& folder, uint64_t uid, bool markSeen) {
    if (account.kind == "server") return loadServerMessage(folder, uid, markSeen);
    // Marking it read is a change by UID, made only under the UIDVALIDITY the row was read under.
    Imap& client = markSeen ? selectForUids(folder, true) : imap();
    const uint64_t uidvalidity = client.select(folder, false, false).uidvalidity;
    Message message = emptyMessage(account, folder, uid, uidvalidity);
    if (std::optional<std::string> body = store.body(account.id, folder, uidvalidity, uid)) {
        message.raw = std::move(*body);
    } else {
        message.raw = client.fetchBody(uid);  // BODY.PEEK[]: \Seen stays as it was
        store.saveBody(account.id, folder, uidvalidity, uid, message.raw);
    }
    // Comes after saveBody, so the body is already stored if this throws. Unlike on the server
    // path, the failure reaches the caller.
    if (markSeen) client.storeFlags({uid}, "+FLAGS", {"\\Seen"});
    parseMessage(message);
    return message;
}

// Here the UIDVALIDITY comes from the store and goes along in the request as "uv"; the body is
// then saved under that same number.
Message Session::loadServerMessage(const std::string& folder, uint64_t uid, bool markSeen) {
    const uint64_t uidvalidity = store.folderState(account.id, folder).uidvalidity;
    Message message = emptyMessage(account, folder, uid, uidvalidity);
    if (std::optional<std::string> body = store.body(account.id, folder, uidvalidity, uid)) {
        message.raw = std::move(*body);
    } else {
        Json args = rawArgs(folder, {uid}, uidvalidity);
        Json reply;
        try {
            reply = serverCall("raw", args, kRawCallSec);
        } catch (const LinkError& e) {
            // Only a transient link failure gets the friendlier text; any other is passed on with
            // its own type and message.
            if (e.transient) throw Error(kNotHereYetText);
            throw;
        }
        // The reply keys bodies by UID in decimal text, so UID 42 is looked up as "42". An empty
        // result is thrown as not found before saveBody, which keeps empty bodies out of the
        // cache.
        message.raw = base64Decode(reply.get("messages").get(std::to_string(uid)).asString());
        if (message.raw.empty()) throw Error(kNotFoundText);
        store.saveBody(account.id, folder, uidvalidity, uid, message.raw);
    }
    store.touchBody(account.id, folder, uid);
    if (markSeen) {
        // The message is in hand: a flag the server can't take now is queued, and no failure here
        // keeps the user from reading it.
        try {
            setFlag(folder, {uid}, "\\Seen", true);
        } catch (const std::exception&) {
        }
    }
    parseMessage(message);
    return message;
}

// Returns how many bodies were fetched, counted differently per account kind. Of five UIDs with
// two cached, three are missing: IMAP returns 3 once every load has succeeded, since an exception
// ends the loop, while a server reply with one empty body gives 2.
int64_t Session::downloadBodies(const std::string& folder, const std::vector<uint64_t>& uids) {
    const uint64_t uidvalidity = store.folderState(account.id, folder).uidvalidity;
    std::vector<uint64_t> missing;
    for (uint64_t uid : uids)
        if (uidvalidity == 0 || !store.hasBody(account.id, folder, uidvalidity, uid)) missing.push_back(uid);
    if (missing.empty()) return 0;
    if (account.kind == "server") return fetchServerBodies(folder, missing, uidvalidity, kRawCallSec);
    for (uint64_t uid : missing) loadMessage(folder, uid, false);
    return int64_t(missing.size());
}

int64_t Session::fetchServerBodies(const std::string& folder, const std::vector<uint64_t>& uids,
                                   uint64_t uidvalidity, int timeoutSec) {
    Json args = rawArgs(folder, uids, uidvalidity);
    const Json reply = serverCall("raw", args, timeoutSec);
    int64_t stored = 0;
    for (const auto& [name, value] : reply.get("messages").members()) {
        const std::string raw = base64Decode(value.asString());
        // Neither saved nor counted, so this reply leaves no empty cache entry for the UID.
        if (raw.empty()) continue;
        store.saveBody(account.id, folder, uidvalidity, toUint(name, 0), raw);
        ++stored;
    }
    return stored;
}

// A server account knows three flags, matched without regard to case; another flag or an empty UID
// list returns silently with nothing sent. IMAP passes any flag through, but throws if the folder
// was replaced.
void Session::setFlag(const std::string& folder, const std::vector<uint64_t>& uids, const std::string& flag,
                      bool on) {
    if (account.kind == "server") {
        std::string name;
        if (iequals(flag, "\\Seen"))
            name = "seen";
        else if (iequals(flag, "\\Flagged"))
            name = "flagged";
        else if (iequals(flag, "\\Answered"))
            name = "answered";
        if (name.empty() || uids.empty()) return;
        Json args = Json::object();
        args.set("folder", folder);
        args.set("uids", uidsJson(uids));
        args.set("flag", name);
        args.set("value", on);
        serverOp("flag", args, true);
        return;
    }
    selectForUids(folder, true).storeFlags(uids, on ? "+FLAGS" : "-FLAGS", {flag});
}

}  // namespace kivo
