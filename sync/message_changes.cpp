// Moving, trashing and deleting messages, marking a folder read, emptying it, and filing raw messages,
// over IMAP or through the Kivo server. The store follows each change at once, once the server (or the
// offline queue) has taken it.

#include <chrono>
#include <thread>

#include "core/base64.h"
#include "core/error.h"
#include "core/text.h"
#include "net/imap.h"
#include "store/store.h"
#include "sync/server_actions.h"
#include "sync/session.h"
#include "sync/uid_chunks.h"

namespace kivo {

namespace {

// UIDs one command names at most when a whole folder changes.
constexpr size_t kUidsPerCommand = 500;
constexpr int kListCallSec = 40;
constexpr int kPresentPollMs = 800;

Json folderArgs(const std::string& folder) {
    Json args = Json::object();
    args.set("folder", folder);
    return args;
}

Json uidArgs(const std::string& folder, const std::vector<uint64_t>& uids) {
    Json args = folderArgs(folder);
    args.set("uids", uidsJson(uids));
    return args;
}

}  // namespace

void Session::moveMessages(const std::string& folder, const std::vector<uint64_t>& uids,
                           const std::string& to) {
    if (folder == to || uids.empty()) return;
    if (account.kind == "server") {
        Json args = uidArgs(folder, uids);
        args.set("to", to);
        serverOp("move", args, true);
    } else {
        selectForUids(folder, true).move(uids, to);
    }
    store.deleteGoneHeads(account.id, folder, uids);
}

void Session::trashMessages(const std::string& folder, const std::vector<uint64_t>& uids, bool confirmed) {
    if (uids.empty()) return;
    // Trashing never deletes for good by itself: a mailbox without a trash folder gets one (a server
    // mailbox whose server names none is refused), and what is in the trash already goes only when the
    // user said so.
    const std::map<std::string, std::string> roles = folderRoles();
    const auto known = roles.find("trash");
    const std::string trash = known != roles.end() ? known->second : specialFolder("trash");
    const bool inTrash = folder == trash;
    if (inTrash && !confirmed) throw Error(kConfirmDeleteText);
    if (account.kind == "server") {
        Json args = uidArgs(folder, uids);
        serverOp("delete", args, true);
    } else {
        Imap& client = selectForUids(folder, true);
        if (inTrash) {
            client.deleteUids(uids);
        } else {
            client.move(uids, trash);
        }
    }
    store.deleteGoneHeads(account.id, folder, uids);
}

void Session::deleteMessages(const std::string& folder, const std::vector<uint64_t>& uids) {
    if (uids.empty()) return;
    if (account.kind == "server") {
        Json args = uidArgs(folder, uids);
        args.set("permanent", true);
        serverOp("delete", args, true);
    } else {
        // Selected afresh: a message another client stored since this connection selected the folder is
        // not yet in its view, and the server would pass over its uid.
        selectForUids(folder, true).deleteUids(uids);
    }
    store.deleteGoneHeads(account.id, folder, uids);
}

void Session::markFolderRead(const std::string& folder) {
    if (account.kind == "server") {
        Json args = folderArgs(folder);
        serverOp("mark_all_read", args, true);
    } else {
        Imap& client = imap();
        client.select(folder, false, false);
        forEachChunk(
            client.uidSearch({{"UNSEEN", false}}, false), kUidsPerCommand,
            [&](const std::vector<uint64_t>& chunk) { client.storeFlags(chunk, "+FLAGS", {"\\Seen"}); });
    }
    store.markFolderSeen(account.id, folder);
}

int64_t Session::emptyFolder(const std::string& folder) {
    int64_t deleted = 0;
    if (account.kind == "server") {
        Json args = folderArgs(folder);
        deleted = serverOp("empty", args, true).get("deleted").asInt(0);
    } else {
        Imap& client = imap();
        client.select(folder, false, false);
        const std::vector<uint64_t> all = client.uidSearch({{"ALL", false}}, false);
        forEachChunk(all, kUidsPerCommand,
                     [&](const std::vector<uint64_t>& chunk) { client.deleteUids(chunk); });
        deleted = static_cast<int64_t>(all.size());
    }
    store.clearFolder(account.id, folder);
    FolderState state = store.folderState(account.id, folder);
    state.exists = 0;
    state.messages = 0;
    state.unseen = 0;
    store.saveFolderState(account.id, folder, state);
    return deleted;
}

int64_t Session::appendRaw(const std::string& folder, const std::string& raw,
                           const std::vector<std::string>& flags) {
    if (account.kind == "server") {
        Json names = Json::array();
        for (const std::string& flag : flags) names.push(flag);
        Json args = folderArgs(folder);
        args.set("raw", base64Encode(raw));
        args.set("flags", names);
        return serverOp("append_raw", args, true).get("uid").asInt(0);
    }
    return static_cast<int64_t>(imap().append(folder, raw, flags));
}

std::vector<uint64_t> Session::findByMessageId(const std::string& folder, const std::string& messageId) {
    const std::string id = trim(messageId);
    if (id.empty()) return {};
    if (account.kind == "server") {
        Json args = folderArgs(folder);
        args.set("q", id);
        args.set("pageSize", 10);
        Json reply;
        try {
            reply = serverCall("list", args, kListCallSec);
        } catch (const LinkError& e) {
            if (e.transient) return {};
            throw;
        }
        std::vector<uint64_t> uids;
        for (const Json& message : reply.get("messages").items())
            uids.push_back(static_cast<uint64_t>(message.get("uid").asInt(0)));
        return uids;
    }
    Imap& client = imap();
    client.select(folder, true, true);
    return client.uidSearch({{"HEADER Message-ID ", false}, imapString(id)}, false);
}

bool Session::appendUnlessPresent(const std::string& folder, const std::string& raw,
                                  const std::string& messageId, const std::vector<std::string>& flags,
                                  int waitMs) {
    for (int waited = 0;; waited += kPresentPollMs) {
        try {
            if (!findByMessageId(folder, messageId).empty()) return false;
        } catch (const ImapError&) {
            break;  // the folder can't be searched: file the copy now
        }
        if (waited >= waitMs) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(kPresentPollMs));
    }
    imap().append(folder, raw, flags);
    return true;
}

}  // namespace kivo
