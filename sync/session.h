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
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/account.h"
#include "core/folder.h"
#include "core/json.h"
#include "core/msg_head.h"
#include "sync/mail_rules.h"
#include "sync/message.h"

namespace kivo {

class Imap;
class Store;
struct FolderCounts;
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
    // (kept). Sets *stalled when a change can't be sent now and stays queued. Only the server's own answer
    // refuses a change or counts as one of its tries: no answer, or one that is not the server's (a captive
    // portal's page, a proxy's error), leaves the change as it was.
    std::vector<std::string> replayOps(bool* stalled = nullptr);
    // replayOps, unless another Session of the mailbox is replaying or sending a change right now (which
    // can take minutes for a large message): then nothing is sent, nothing is returned and *busy is set.
    // For a watcher, which must not stand still behind a lane's send.
    std::vector<std::string> replayOpsIfFree(bool* stalled, bool* busy);

    // The mailbox's replay lock (sync/replay_lock.h), for changes to its queued rows made outside
    // serverOp and replayOps (dropping a draft's queued saves): held, no Session sends them meanwhile.
    // serverOp and replayOps take it themselves; don't call them while holding it.
    std::mutex& queueLock() { return *replayMutex_; }

    // --- The folder list and its changes (sync/folder_management.cpp). Names are the server's names
    // (modified UTF-7 on IMAP); new names are given as the user typed them.
    // Loads the folder list from the server into the store and returns it as the store lists it.
    std::vector<Folder> refreshFolders();
    // refreshFolders of a server mailbox; also takes the server's folder roles over into the account.
    std::vector<Folder> refreshServerFolders();
    // Role ("inbox", "sent", "drafts", "spam", "trash") -> folder name; loads the list when none is stored.
    std::map<std::string, std::string> folderRoles();
    // The folder of a role; on IMAP a missing sent, drafts, trash or spam folder is made ("Sent",
    // "Drafts", "Trash", "Junk" at the top level). Raises Error on a server mailbox without that role.
    std::string specialFolder(const std::string& role);
    // Returns the new folder's full name. Raises Error with the user's sentence for an unusable or taken
    // name, before anything is sent.
    std::string createFolder(const std::string& parent, const std::string& name);
    // Only the last level changes; rows, bodies, counters and rules of the folder and its children follow.
    std::string renameFolder(const std::string& oldName, const std::string& name);
    // The folder and every folder below it, deepest first; rules filing into them lose their target.
    void deleteFolder(const std::string& name);

    // --- Changing messages (sync/message_changes.cpp). The store follows at once, also when a server
    // mailbox's change waits in the offline queue; the destination's rows come with its next sync. On IMAP
    // a change by UID (these, setFlag, loadMessage marking \Seen) is made only while the folder's
    // UIDVALIDITY is the one its rows were read under: otherwise nothing changes, the folder is read again
    // and Error says so.
    void moveMessages(const std::string& folder, const std::vector<uint64_t>& uids, const std::string& to);
    // Moves the messages to the trash, making a trash folder on IMAP when there is none. Messages that
    // are in the trash already are deleted for good, and only when the caller confirmed it with the user
    // (`confirmed`); otherwise Error kConfirmDeleteText and nothing changes.
    void trashMessages(const std::string& folder, const std::vector<uint64_t>& uids, bool confirmed = false);
    static constexpr const char* kConfirmDeleteText =
        "Messages in the trash are deleted for good only after you confirm it";
    // For good.
    void deleteMessages(const std::string& folder, const std::vector<uint64_t>& uids);
    void markFolderRead(const std::string& folder);
    // Deletes every message of the folder for good; returns how many (0 when queued offline).
    int64_t emptyFolder(const std::string& folder);
    // Files a raw message; returns its UID, 0 when the server does not say (or the change was queued).
    int64_t appendRaw(const std::string& folder, const std::string& raw,
                      const std::vector<std::string>& flags);
    std::vector<uint64_t> findByMessageId(const std::string& folder, const std::string& messageId);
    // Files the message over IMAP unless one with its Message-ID is there, looking again every 800 ms for
    // up to waitMs first. True when this call filed it.
    bool appendUnlessPresent(const std::string& folder, const std::string& raw, const std::string& messageId,
                             const std::vector<std::string>& flags, int waitMs);

    // --- Keeping folders in step (sync/folder_sync.cpp, sync/server_folder_sync.cpp).
    // Brings the folder's newest `limit` messages (rows, flags) and its counters in the store up to date
    // with the server and returns the UIDs of the window's messages that the store did not hold, ascending
    // (every one after a UIDVALIDITY change). A server mailbox is handed to syncServerFolder with `quick`.
    // On IMAP the rows it adds to INBOX are marked as arrived (Store::arrivedUids), for the watcher to hand
    // to the rules and announce once, whichever synchronisation stored them; rows read again after a
    // UIDVALIDITY change are not new mail and get no mark.
    std::vector<uint64_t> syncFolder(const std::string& folder, int limit, bool quick);
    // The server's "sync": the quick form when `quick` and the folder was synchronised before, else (or
    // when the server declines it) the full form in pages. Returns the UIDs of every head received, in
    // arrival order. While changes wait in the offline queue the server's flags are not written.
    std::vector<uint64_t> syncServerFolder(const std::string& folder, bool quick);
    // Messages and unseen of every folder into their counters ("counts" for a server mailbox, STATUS
    // of each selectable folder on IMAP).
    void refreshCounts();
    // One IMAP folder's messages and unseen (STATUS) into its counters.
    void storeFolderCounts(const std::string& folder);
    FolderCounts folderCounts(const std::string& folder);
    // Stores the bodies of up to `limit` recent messages of a server mailbox that are not on this PC yet;
    // returns how many it stored.
    int64_t prefetchBodies(uint64_t limit);

    // --- Messages (sync/session_messages.cpp). Fetching a body never sets \Seen; only markSeen and
    // setFlag do.
    // The message from the body cache alone (its opened time set now), or nothing when its body is not
    // cached under the folder's current UIDVALIDITY. Never contacts a server.
    std::optional<Message> cachedMessage(const std::string& folder, uint64_t uid);
    // The message from the cache when it is there, else fetched and cached; with markSeen it is then
    // marked \Seen on the server. IMAP selects the folder read-write even for a cached body (and so needs
    // the server); a server mailbox goes to loadServerMessage.
    Message loadMessage(const std::string& folder, uint64_t uid, bool markSeen);
    // The server mailbox's part of loadMessage: the "raw" action; marking \Seen is queued while the server
    // can't be reached, and its failure never fails the load.
    Message loadServerMessage(const std::string& folder, uint64_t uid, bool markSeen);
    // Caches the bodies of these UIDs that the cache lacks (a server mailbox in one "raw" call, IMAP one by
    // one); returns how many were added.
    int64_t downloadBodies(const std::string& folder, const std::vector<uint64_t>& uids);
    // Adds (on) or removes one flag on the server; the Store's rows are the caller's to update. A server
    // mailbox knows only \Seen, \Flagged and \Answered (others do nothing), and the change is queued
    // while the server can't be reached.
    void setFlag(const std::string& folder, const std::vector<uint64_t>& uids, const std::string& flag,
                 bool on);

    // --- Searching a folder on its server (sync/message_search.cpp).
    // The first page of the folder's messages that match the query: on IMAP every word (or double-quoted
    // phrase) must occur in the header or body, and the `pageSize` newest matches come highest UID first;
    // a query without words gives no rows and sends no SEARCH. A server mailbox asks the Kivo server for at
    // most 200 rows and keeps its order. `total` (when given) receives the number of all matches; it is left
    // alone for an IMAP query without words. The rows are saved to the store as rows of the folder.
    std::vector<MsgHead> searchPage(const std::string& folder, const std::string& query, uint64_t pageSize,
                                    uint64_t* total = nullptr);

    // --- Drafts and sending of a server mailbox (sync/server_drafts.cpp); each waits in the offline queue
    // while the server can't be reached.
    // Files the draft in the server's drafts folder under its draft key (the "X-Kivo-Draft" header, else
    // the Message-ID), superseding the copy `replace` (0 for none). Returns the stored copy's uid, 0 when
    // queued or when the server gave none; `folderOut` receives the folder it went to ("" when queued).
    int64_t saveServerDraft(const std::string& raw, int64_t replace, std::string* folderOut = nullptr);
    // Takes the queued saves of the draft with that key out of the queue (nothing for an empty key), so
    // that none reaches the server after the message went out or the draft was deleted. Sends nothing.
    void dropQueuedDraft(const std::string& key);
    // Hands the message to the server for these envelope recipients; true when the server took it, false
    // when it was queued. The server's warnings are appended to `warningsOut`. Raises Error "Invalid
    // address: " + the address, before anything is sent, for a recipient that fails the address check.
    bool sendViaServer(const std::string& raw, const std::vector<std::string>& recipients,
                       std::vector<std::string>* warningsOut = nullptr);
    // --- Mail rules (sync/rules_run.cpp).
    // Applies the rules to INBOX, top first, each message handled by the first rule that matches it; with
    // `newUids` only those messages, else every one. A search the server refuses skips only that rule;
    // any other failure ends the run with RuleError (what earlier rules did stays done). A server mailbox
    // asks the server to run its own rules ("rules_run"); `rules` and `newUids` are then not used.
    RulesRun runRules(const std::vector<Rule>& rules, const std::vector<uint64_t>& newUids);

    // Logs a warning for the user and hands it to onWarning.
    void warn(const std::string& text);

    Store& store;
    Account account;  // the Session's own copy; only the certificate pin is ever filled in
    WarningSink onWarning;
    // When positive, no server call of this Session waits longer than this many seconds (tests only).
    int callTimeLimitSec = 0;

private:
    // Selects the IMAP folder read-write for a change by UID (with `force` even when it is selected) and
    // checks that the server's UIDVALIDITY is the one the store's rows were read under. When it is not,
    // nothing is changed: the folder is read again and Error says so.
    Imap& selectForUids(const std::string& folder, bool force);
    int callTimeout(int timeoutSec) const;
    // Asks the server for the raw messages of these UIDs ("raw") and stores each non-empty one under the
    // UIDVALIDITY; returns how many it stored.
    int64_t fetchServerBodies(const std::string& folder, const std::vector<uint64_t>& uids,
                              uint64_t uidvalidity, int timeoutSec);
    // Fetches the whole heads (list rows) of these UIDs in the selected IMAP folder, a hundred at a time, and
    // saves each hundred as it comes; rows the server sends for UIDs not asked for are dropped, and of a
    // UID sent twice the later line counts. With `found` the heads are also added to it; with `arrived`
    // the rows this call adds are marked as new to the folder (Store::saveHeads).
    void fetchAndSaveHeads(const std::string& folder, const std::vector<uint64_t>& uids,
                           std::vector<MsgHead>* found = nullptr, bool arrived = false);
    std::vector<std::string> replayLocked(bool* stalled);
    Json queueChange(const std::string& action, Json& args, const std::string& opId);
    void keepRefusedMessage(const OfflineOp& op, const Json& args, const std::string& reason);

    std::unique_ptr<ServerLink> link_;
    std::unique_ptr<Imap> imap_;
    std::shared_ptr<std::mutex> replayMutex_;
};

}  // namespace kivo
