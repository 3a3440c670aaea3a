// Drafts and sending of server mailboxes: drafts are filed on the Kivo server under their draft key, and
// mail goes out through the server; both wait in the offline queue while the server can't be reached.

#include "core/base64.h"
#include "core/text.h"
#include "format/mime_part.h"
#include "net/recipients.h"
#include "store/store.h"
#include "sync/session.h"

namespace kivo {

namespace {

// The header block a draft key is looked for in.
constexpr size_t kDraftHeadBytes = 65536;

// The key that names one draft across its saves: the "X-Kivo-Draft" header the compose window writes,
// else the Message-ID (angle brackets kept); empty when the message has neither.
std::string draftKey(std::string_view raw) {
    const MimePart head = parseMime(raw.substr(0, kDraftHeadBytes));
    std::string key = trim(head.header("x-kivo-draft"));
    if (key.empty()) key = trim(head.header("message-id"));
    return key;
}

}  // namespace

int64_t Session::saveServerDraft(const std::string& raw, int64_t replace, std::string* folderOut) {
    Json flags = Json::array();
    flags.push("\\Draft");
    flags.push("\\Seen");
    Json args = Json::object();
    args.set("folder", "role:drafts");
    args.set("raw", base64Encode(raw));
    args.set("flags", flags);
    args.set("replace", replace);
    const std::string key = draftKey(raw);
    if (!key.empty()) args.set("dkey", key);
    const Json reply = serverOp("append_raw", args, true);
    if (folderOut) *folderOut = reply.get("folder").asString();
    return reply.get("uid").asInt(0);
}

void Session::dropQueuedDraft(const std::string& key) {
    if (key.empty()) return;
    // Held while rows go, so that no replay sends a save of this draft meanwhile.
    std::lock_guard replay(queueLock());
    for (const OfflineOp& op : store.ops(account.id)) {
        if (op.action != "append_raw") continue;
        Json args;
        try {
            args = Json::parse(op.args);
        } catch (const std::exception&) {
            continue;  // the replay drops it
        }
        if (args.get("dkey").asString() == key) store.deleteOp(op.id);
    }
}

bool Session::sendViaServer(const std::string& raw, const std::vector<std::string>& recipients,
                            std::vector<std::string>* warningsOut) {
    Json rcpts = Json::array();
    for (const std::string& recipient : recipients) {
        checkAddress(recipient);
        rcpts.push(recipient);
    }
    Json args = Json::object();
    args.set("raw", base64Encode(raw));
    args.set("rcpts", rcpts);
    const Json reply = serverOp("send_raw", args, true);
    if (warningsOut)
        for (const Json& warning : reply.get("warnings").items()) warningsOut->push_back(warning.asString());
    return !reply.get("queued").asBool(false);
}

}  // namespace kivo
