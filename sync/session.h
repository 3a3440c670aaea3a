#pragma once
// The connection context of one mailbox: its own copy of the Account, the shared Store, the link to the
// Kivo server and the IMAP connection. Every mail operation runs on a Session, which reaches the mailbox
// through IMAP or, for a mailbox of kind "server", through the Kivo server's API and never through IMAP.
//
// Sessions belong to their users: each Lane holds one and runs all its jobs on it, each watcher makes its
// own, and the link pages make a short-lived one on a worker thread. A Session is used by one thread at a
// time and holds no lock of its own; the Store serialises itself, and the offline queue of a mailbox is
// guarded by the mailbox's replay lock (sync/replay_lock.h), which all its Sessions share.
//
//   Session session(store, *store.account(id));
//   Imap& imap = session.imap();                          // connects and signs in on first use
//   Json args = Json::object();
//   args.set("folder", "INBOX");
//   session.serverOp("mark_all_read", args, true);        // a server mailbox: sent, or queued offline

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/account.h"
#include "core/json.h"

namespace kivo {

class Imap;
class Store;
struct OfflineOp;
struct ServerLink;

class Session {
public:
    // Told each warning the Session has for the user while it works (a change made offline that the
    // server refused, one that keeps failing), on the thread that uses the Session. Warnings also go to
    // the activity log.
    using WarningSink = std::function<void(const std::string& text)>;

    // Keeps the store and takes the account over. Makes no network contact.
    Session(Store& store, Account account);
    // Logs out of IMAP (ignoring every error) when connected.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The connected, signed-in IMAP client, made on first use. Raises Error "This mailbox comes from the
    // linked Kivo server" for a server mailbox (nothing is contacted), or the client's own errors; after a
    // failure the next call starts again from connecting. With the certificate check off, the first
    // connection stores the certificate it saw as the mailbox's pin, and later ones accept only that one.
    Imap& imap();
    // Logs out and forgets the IMAP client; the next imap() connects anew. Nothing when there is none.
    void dropImap();
    bool hasImap() const { return imap_ != nullptr; }

    // The stored server link, loaded on first use and kept for the Session's life. Raises LinkError
    // "This PC isn't linked to a Kivo server" (status 0, not transient) when there is none.
    ServerLink& link();
    // One API call for this mailbox: "account" (the remote id) is set in args (null args become an
    // object) and the reply returned; failures arrive as LinkError.
    Json serverCall(const std::string& action, Json& args, int timeoutSec);
    // serverCall with 180 seconds, for folder synchronisation and body prefetch.
    Json longServerCall(const std::string& action, Json& args);

    // --- The offline queue of a server mailbox (sync/offline_queue.cpp).
    // Sends one change marked with a fresh op id ("account" and "op" are set in args). With
    // queueIfOffline, changes queued earlier go first, and a change the server can't take now (not
    // reachable, timed out, status 500 or more) is queued and answered {"queued": true}.
    Json serverOp(const std::string& action, Json& args, bool queueIfOffline);
    // Sends the queued changes oldest first; returns a sentence for each one the server refused (dropped
    // from the queue; a refused message is kept as a local draft) and for each one that keeps failing
    // (kept). Sets *stalled when a change can't be sent now and stays queued.
    std::vector<std::string> replayOps(bool* stalled = nullptr);

    // The mailbox's replay lock (sync/replay_lock.h), for changes to its queued rows made outside
    // serverOp and replayOps (dropping a draft's queued saves): held, no Session sends them meanwhile.
    // serverOp and replayOps take it themselves; don't call them while holding it.
    std::mutex& queueLock() { return *replayMutex_; }

    // Logs a warning for the user and hands it to onWarning.
    void warn(const std::string& text);

    Store& store;
    Account account;  // the Session's own copy; only the certificate pin is ever filled in
    WarningSink onWarning;
    // When positive, no server call of this Session waits longer than this many seconds (tests only).
    int callTimeLimitSec = 0;

private:
    int callTimeout(int timeoutSec) const;
    std::vector<std::string> replayLocked(bool* stalled);
    Json queueChange(const std::string& action, Json& args, const std::string& opId);
    void keepRefusedMessage(const OfflineOp& op, const Json& args, const std::string& reason);

    std::unique_ptr<ServerLink> link_;
    std::unique_ptr<Imap> imap_;
    std::shared_ptr<std::mutex> replayMutex_;
};

}  // namespace kivo
