// Changes to messages and their bodies: flags, moves, deletions, appends, marking read, emptying,
// sending, and fetching raw messages.

#include "core/base64.h"
#include "core/text.h"
#include "tests/servers/kivo_actions.h"

namespace kivo::test {

namespace {

// Matches exact lowercase names only. The "flag" action hands its argument straight here, so
// "Seen" is refused there, while flagBits lowercases first. An unlisted name throws instead of
// giving 0, which would look like a request that changes nothing.
uint32_t flagBit(const std::string& name) {
    if (name == "seen") return kFlagSeen;
    if (name == "flagged") return kFlagFlagged;
    if (name == "answered") return kFlagAnswered;
    if (name == "draft") return kFlagDraft;
    throw KivoRefusal{400, "Unknown flag " + name};
}

// Accepts the IMAP spelling as well as the plain one: "\Seen" loses its backslash and becomes
// "seen". The bits are ORed, so duplicates do no harm: "\Seen" with "flagged" gives 1 | 2 = 3, and
// an empty list gives 0.
uint32_t flagBits(const Json& names) {
    uint32_t bits = 0;
    for (const Json& name : names.items()) {
        std::string flag = lower(name.asString());
        if (flag.starts_with("\\")) flag.erase(0, 1);
        bits |= flagBit(flag);
    }
    return bits;
}

// The raw message of an append or a send: base64 that must give a message.
std::string rawArg(const Json& args) {
    std::string raw = base64Decode(args.get("raw").asString());
    // Callers decode before they touch a folder, so this refusal leaves the mailbox as it was.
    if (raw.empty()) throw KivoRefusal{400, "Empty message"};
    return raw;
}

Json flag(KivoCall& call) {
    KivoMailbox& mailbox = call.mailbox();
    KivoFolder& folder = call.folder(mailbox, call.args.get("folder").asString());
    // Resolved ahead of the loop, so an unknown flag is refused before a message has been altered.
    const uint32_t bit = flagBit(call.args.get("flag").asString());
    const bool on = call.args.get("value").asBool(false);
    for (uint64_t uid : uidsArg(call.args)) {
        auto found = folder.messages.find(uid);
        if (found == folder.messages.end()) continue;
        // The other bits survive either way: clearing seen (1) on a message with flags 5 leaves 4,
        // still answered.
        found->second.flags = on ? (found->second.flags | bit) : (found->second.flags & ~bit);
    }
    // Announced once per call, not per message, and also when none of the UIDs was found.
    call.model.changed(mailbox, folder);
    return Json::object();
}

Json move(KivoCall& call) {
    KivoMailbox& mailbox = call.mailbox();
    KivoFolder& from = call.folder(mailbox, call.args.get("folder").asString());
    KivoFolder& to = call.folder(mailbox, call.args.get("to").asString());
    Json body = Json::object();
    // KivoModel::move announces both folders itself, so calling changed() here would report the
    // move twice.
    body.set("moved", call.model.move(mailbox, from, to, uidsArg(call.args)));
    return body;
}

// Into the trash, or for good when asked or when they are in the trash already.
Json deleteMessages(KivoCall& call) {
    KivoMailbox& mailbox = call.mailbox();
    KivoFolder& folder = call.folder(mailbox, call.args.get("folder").asString());
    KivoFolder* trash = mailbox.folderOfRole("trash");
    Json body = Json::object();
    // The address comparison detects a deletion inside the trash itself. A mailbox without a trash
    // folder also falls through to the permanent branch. The answer's key, "moved" or "deleted",
    // tells which branch ran.
    if (!call.args.get("permanent").asBool(false) && trash && trash != &folder) {
        body.set("moved", call.model.move(mailbox, folder, *trash, uidsArg(call.args)));
        return body;
    }
    int64_t deleted = 0;
    // erase returns 1 or 0, so missing and repeated UIDs add nothing: asking for 4, 4 and 9 when
    // only 4 exists counts 1.
    for (uint64_t uid : uidsArg(call.args)) deleted += static_cast<int64_t>(folder.messages.erase(uid));
    call.model.changed(mailbox, folder);
    body.set("deleted", deleted);
    return body;
}

Json markAllRead(KivoCall& call) {
    KivoMailbox& mailbox = call.mailbox();
    KivoFolder& folder = call.folder(mailbox, call.args.get("folder").asString());
    for (auto& [uid, message] : folder.messages) message.flags |= kFlagSeen;
    call.model.changed(mailbox, folder);
    return Json::object();
}

Json empty(KivoCall& call) {
    KivoMailbox& mailbox = call.mailbox();
    KivoFolder& folder = call.folder(mailbox, call.args.get("folder").asString());
    Json body = Json::object();
    // Counted before the clear, which would make it 0. Clearing leaves uidnext alone, so later
    // messages don't reuse the old UIDs.
    body.set("deleted", static_cast<int64_t>(folder.messages.size()));
    folder.messages.clear();
    call.model.changed(mailbox, folder);
    return body;
}

// Files a message; a saved draft ("dkey") supersedes the copy it names in "replace" and the earlier
// copies of the same draft.
Json appendRaw(KivoCall& call) {
    KivoMailbox& mailbox = call.mailbox();
    KivoFolder& folder = call.folder(mailbox, call.args.get("folder").asString());
    KivoMessage message;
    message.raw = rawArg(call.args);
    message.date = unixNow();
    // The raw text and the flags can both be refused, so they are read before the erasures below;
    // a refused save keeps the earlier draft.
    message.flags = flagBits(call.args.get("flags"));
    message.dkey = call.args.get("dkey").asString();
    // A missing "replace" becomes UID 0, which matches nothing because a folder's numbering starts
    // at 1.
    folder.messages.erase(static_cast<uint64_t>(call.args.get("replace").asInt(0)));
    // Ordinary messages have an empty dkey, so without this check an append without a key would
    // erase all of them from the folder.
    if (!message.dkey.empty())
        std::erase_if(folder.messages, [&](const auto& item) { return item.second.dkey == message.dkey; });
    Json body = Json::object();
    // Must follow the erasures: the new copy has the same dkey and would be removed with the old
    // ones. A draft saved again therefore gets a new UID, which the client learns from the answer.
    body.set("uid", folder.add(std::move(message)));
    body.set("folder", folder.name);
    call.model.changed(mailbox, folder);
    return body;
}

// Takes the message for its recipients and files a copy in the sent folder.
Json sendRaw(KivoCall& call) {
    KivoMailbox& mailbox = call.mailbox();
    KivoSentMail mail;
    mail.raw = rawArg(call.args);
    for (const Json& rcpt : call.args.get("rcpts").items()) {
        const std::string address = rcpt.asString();
        if (address.find('@') == std::string::npos || address.find_first_of(" <>\r\n") != std::string::npos)
            throw KivoRefusal{400, "Invalid recipient: " + address};
        mail.rcpts.push_back(address);
    }
    if (mail.rcpts.empty()) throw KivoRefusal{400, "No recipients"};
    // Without a sent folder the copy is skipped, but the message still counts as sent.
    if (KivoFolder* sent = mailbox.folderOfRole("sent")) {
        KivoMessage copy;
        // Copied rather than moved, since mail goes into mailbox.sent afterwards and needs its
        // text.
        copy.raw = mail.raw;
        copy.date = unixNow();
        copy.flags = kFlagSeen;
        sent->add(std::move(copy));
        call.model.changed(mailbox, *sent);
    }
    mailbox.sent.push_back(std::move(mail));
    Json warnings = Json::array();
    for (const std::string& warning : mailbox.sendWarnings) warnings.push(warning);
    Json body = Json::object();
    body.set("warnings", warnings);
    body.set("queued", false);
    return body;
}

// The raw messages asked for, by UID, when the folder's UIDVALIDITY is the one the client knows.
Json raw(KivoCall& call) {
    KivoMailbox& mailbox = call.mailbox();
    KivoFolder& folder = call.folder(mailbox, call.args.get("folder").asString());
    Json messages = Json::object();
    const int64_t uv = call.args.get("uv").asInt(0);
    // A missing or zero "uv" skips the check. A stale one yields an empty "messages" object rather
    // than a refusal, because the client's UIDs may now mean other messages.
    if (uv == 0 || static_cast<uint64_t>(uv) == folder.uidvalidity) {
        for (uint64_t uid : uidsArg(call.args)) {
            auto found = folder.messages.find(uid);
            // Missing UIDs get no entry, so the client finds them by comparing the keys with what
            // it asked for.
            if (found != folder.messages.end())
                messages.set(std::to_string(uid), base64Encode(found->second.raw));
        }
    }
    Json body = Json::object();
    body.set("messages", messages);
    return body;
}

}  // namespace

void addMailActions(KivoActions& actions) {
    actions.add("flag", flag);
    actions.add("move", move);
    actions.add("delete", deleteMessages);
    actions.add("mark_all_read", markAllRead);
    actions.add("empty", empty);
    actions.add("append_raw", appendRaw);
    actions.add("send_raw", sendRaw);
    actions.add("raw", raw);
}

}  // namespace kivo::test
