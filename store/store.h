#pragma once
// The program's one local database: a single SQLite file with the settings, mailboxes, folders, cached
// headers and bodies, the offline queue, rules, contacts, notes, events and the reminder log.
//
// One object per process, shared by every thread. One mutex guards the one connection: every operation
// holds it for its whole body (a transaction never spans two holds), and no operation calls another
// public one while holding it. SQLite does not lock the connection itself, so nothing may reach it or its
// cache of statements, nor make, step or drop a statement, without holding that mutex. Results are copies.
// Failures raise Error with "DB error: " and SQLite's message. The operations live in store_<table>.cpp
// files beside this one.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/account.h"
#include "core/cal_event.h"
#include "core/contact.h"
#include "core/folder.h"
#include "core/local_draft.h"
#include "core/msg_head.h"
#include "core/note.h"
#include "core/offline_op.h"
#include "core/rule.h"
#include "store/stmt_cache.h"

struct sqlite3;

namespace kivo {

class Stmt;

// One stored header's address lists, for recipient suggestions: `row` orders the rows for paging, and the
// lists keep their stored form (read them with forEachAddress).
struct AddressRow {
    int64_t row = 0;
    int64_t accountId = 0;
    std::string folder;
    std::string from;
    std::string to;
};

// The flags of one stored message row.
struct StoredFlags {
    uint64_t uid = 0;
    bool seen = false;
    bool flagged = false;
    bool answered = false;
    bool draft = false;
};

// A recent message whose body is not stored yet.
struct BodyRef {
    std::string folder;
    uint64_t uid = 0;
};

struct ImportCounts {
    int32_t added = 0;
    int32_t updated = 0;
};

class Store {
public:
    // Opens (creating with mode 0600 when missing) and brings the schema up to date.
    // Raises Error "Can't open database <path>" or "DB error: ...".
    explicit Store(const std::string& path);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Settings (table meta) and sealed passwords.
    std::string getSetting(const std::string& key, const std::string& defaultValue);
    void setSetting(const std::string& key, const std::string& value);
    void setPassword(int64_t accountId, const std::string& password);

    // Mailboxes.
    std::optional<Account> account(int64_t id);
    std::vector<Account> accounts();
    int64_t saveAccount(const Account& account);
    // The pin of the certificate the IMAP (SMTP) server showed while the check was off.
    void setCertPin(int64_t accountId, const std::string& pin);
    // One column of a mailbox's row, for threads that must not write back the rest of a row they read
    // earlier (another thread may have changed it since).
    void setAccountRoles(int64_t accountId, const std::map<std::string, std::string>& roles);
    void setAccountSignature(int64_t accountId, const std::string& signature);
    void setSmtpCertPin(int64_t accountId, const std::string& pin);
    void deleteAccount(int64_t id);
    int64_t storedBytes(int64_t accountId);
    void clearAccountMail(int64_t accountId);

    // Folders, their counters and roles.
    void saveFolders(int64_t accountId, const std::vector<Folder>& folders);
    std::vector<Folder> folders(int64_t accountId);
    FolderState folderState(int64_t accountId, const std::string& folder);
    void saveFolderState(int64_t accountId, const std::string& folder, const FolderState& state);
    void clearFolder(int64_t accountId, const std::string& folder);
    void deleteFolder(int64_t accountId, const std::string& folder);
    void renameFolder(int64_t accountId, const std::string& oldName, const std::string& newName,
                      const std::string& delim);
    std::map<std::string, std::string> folderRoles(const Account& account);

    // Message headers and the body cache.
    // A row stored again keeps its mark of having arrived; `arrived` marks the rows this call adds (not
    // those it stores again) as messages new to the folder, until clearArrived.
    void saveHeads(int64_t accountId, const std::string& folder, const std::vector<MsgHead>& heads,
                   bool arrived = false);
    // The stored rows of the folder marked as arrived, ascending by UID.
    std::vector<uint64_t> arrivedUids(int64_t accountId, const std::string& folder);
    void clearArrived(int64_t accountId, const std::string& folder, const std::vector<uint64_t>& uids);
    std::vector<MsgHead> heads(int64_t accountId, const std::string& folder, int32_t limit, int32_t offset);
    std::vector<uint64_t> uidsFrom(int64_t accountId, const std::string& folder, uint64_t fromUid);
    // Every stored row of the folder with its flags, ascending by UID.
    std::vector<StoredFlags> storedFlags(int64_t accountId, const std::string& folder);
    void setFlags(int64_t accountId, const std::string& folder, uint64_t uid, bool seen, bool flagged,
                  bool answered, bool draft);
    void markFolderSeen(int64_t accountId, const std::string& folder);
    void deleteHeads(int64_t accountId, const std::string& folder, const std::vector<uint64_t>& uids);
    // The messages left the folder on the server (moved, trashed, deleted): their rows go, and a
    // synchronisation that read the folder before they left stores none of them again. Their UIDs are
    // never given again under the folder's UIDVALIDITY; a folder cleared, renamed or deleted forgets them.
    void deleteGoneHeads(int64_t accountId, const std::string& folder, const std::vector<uint64_t>& uids);
    void saveBody(int64_t accountId, const std::string& folder, uint64_t uidvalidity, uint64_t uid,
                  const std::string& raw);
    std::optional<std::string> body(int64_t accountId, const std::string& folder, uint64_t uidvalidity,
                                    uint64_t uid);
    bool hasBody(int64_t accountId, const std::string& folder, uint64_t uidvalidity, uint64_t uid);
    void touchBody(int64_t accountId, const std::string& folder, uint64_t uid);
    void pruneCache(int64_t accountId, int32_t days);
    std::vector<BodyRef> bodiesToFetch(int64_t accountId, int32_t days, int32_t limit);
    // The address lists of at most `limit` stored headers after `afterRow` (0: from the start), in row
    // order; an empty page is the end. A scan of the whole table holds the store's lock one page at a time.
    std::vector<AddressRow> addressRows(int64_t afterRow, int32_t limit);

    // The offline operation queue (accountId 0 = every mailbox).
    int64_t queueOp(int64_t accountId, const std::string& opId, const std::string& action,
                    const std::string& args);
    void deleteOp(int64_t id);
    void bumpOpTries(int64_t id);
    int64_t opCount(int64_t accountId);
    std::vector<OfflineOp> ops(int64_t accountId);
    // Messages the server refused after they waited in the queue, kept here as drafts.
    int64_t keepLocalDraft(int64_t accountId, const std::string& raw, const std::string& reason);
    std::vector<LocalDraft> localDrafts(int64_t accountId);
    void deleteLocalDraft(int64_t id);

    // Mail rules (accountId 0 = every mailbox).
    std::vector<Rule> rules(int64_t accountId);
    int64_t saveRule(Rule& rule);
    void deleteRule(int64_t id);
    void addRuleHits(int64_t id, int64_t count);
    int32_t countRulesIntoFolder(int64_t accountId, const std::string& folder, const std::string& delim);
    void detachRulesFromFolder(int64_t accountId, const std::string& folder, const std::string& delim);

    // Contacts, with their sync bookkeeping.
    std::vector<Contact> contacts();
    int64_t saveContact(const Contact& contact);
    void deleteContact(int64_t id);
    // `book`, when given, receives the live contacts as contacts() would read them after the import.
    ImportCounts importContacts(const std::vector<Contact>& incoming, std::vector<Contact>* book = nullptr);
    std::vector<Contact> dirtyContacts();
    void markContactsDirty();
    void markContactsSynced(const std::vector<Contact>& sent);
    void applyServerContact(const Contact& contact);
    void rekeyContact(const std::string& localUid, const std::string& serverUid);

    // Notes.
    std::optional<Note> note(int64_t id);
    // Every note but the purged tombstones, newest change first; `version`, when given, gets the
    // notesVersion the list stands at.
    std::vector<Note> notes(uint64_t* version = nullptr);
    int64_t saveNote(const Note& note);
    void trashNote(int64_t id, bool trash);
    void deleteNote(int64_t id);
    int32_t emptyNoteTrash();
    void purgeTrashedNotes(int32_t days);
    std::vector<Note> dirtyNotes();
    void markNotesDirty();
    void markNotesSynced(const std::vector<Note>& sent);
    bool applyServerNote(const Note& note);

    // Calendar events and tasks, and the reminder log.
    std::optional<CalEvent> event(const std::string& sid);
    std::vector<CalEvent> events(bool includeDeleted);
    std::vector<CalEvent> eventsByUid(const std::string& uid);
    // The item of a series or override by its uid and recurrence id (the earliest start when several).
    std::optional<CalEvent> eventByUid(const std::string& uid, int64_t rid, bool includeDeleted);
    void saveEvent(CalEvent& event);
    // Replaces an item's mail instruction while it still is `expected`, as a save does (marked changed, a
    // later `updated`); false, and nothing changed, when the item holds another by now.
    bool replaceEventItip(const std::string& sid, const std::string& expected,
                          const std::string& replacement);
    std::vector<CalEvent> dirtyEvents();
    // Items (tombstones included) that still owe invitation mail: a non-empty `itip`.
    std::vector<CalEvent> eventsOwingMail();
    void markEventsDirty();
    void markEventsSynced(const std::vector<CalEvent>& sent);
    bool applyServerEvent(const CalEvent& event);
    // applyServerEvent for each, a few hundred to a transaction; the number that changed something.
    int applyServerEvents(const std::vector<CalEvent>& events);
    bool logReminder(const std::string& key);
    // Moves with every write that changes an event or task (their mark of being sent aside), on any thread,
    // so that what a reader worked out from them stays good for as long as it stands still.
    uint64_t eventsVersion() const { return eventsVersion_.load(std::memory_order_acquire); }
    // Moves with every write that changes what notes() lists, on any thread (marks of being sent do not).
    uint64_t notesVersion() const { return notesVersion_.load(std::memory_order_acquire); }

private:
    void exec(const char* sql);
    void addColumnIfMissing(const std::string& table, const std::string& column,
                            const std::string& declaration);
    void migrate();
    // Runs `body` between BEGIN and COMMIT; on any error rolls back and raises the error again.
    // The caller holds the mutex.
    template <class Body>
    void transaction(Body&& body);
    void rollback() noexcept;
    int64_t lastInsertId() const;
    // Contact rows without taking the mutex, for the import that holds it already. The statements of
    // contactInsert and contactUpdate serve any number of rows.
    std::vector<Contact> liveContacts();
    Stmt contactInsert();
    Stmt contactUpdate();
    int64_t insertContact(Stmt& insert, const Contact& contact);
    void updateContact(Stmt& update, const Contact& contact);
    bool linked();
    // The condition "the row's folder is the given one or lies below it" over parameters ?1 to ?4, and
    // the binding of those four; statements may number their own parameters from ?5.
    static const char* const kFolderOrBelow;
    static void bindFolderOrBelow(Stmt& stmt, int64_t accountId, const std::string& folder,
                                  const std::string& delim);
    // Deletes for good the notes matching `where` (its one parameter bound to `bound` when given) and
    // returns how many; while linked they stay as blank tombstones until the server has them.
    int32_t purgeNotes(const std::string& where, std::optional<int64_t> bound);

    // Forgets the gone UIDs of one folder, or of every folder of the account when `folder` is empty.
    // The caller holds the mutex.
    void forgetGone(int64_t accountId, const std::string& folder);

    std::mutex mutex_;
    sqlite3* db_ = nullptr;
    StmtCache stmts_;  // the statements run on db_, kept for the next run
    std::atomic<uint64_t> eventsVersion_{0};
    std::atomic<uint64_t> notesVersion_{0};
    // The UIDs each folder's messages left under, by account and folder (see deleteGoneHeads).
    std::map<std::pair<int64_t, std::string>, std::set<uint64_t>> gone_;
};

template <class Body>
void Store::transaction(Body&& body) {
    exec("BEGIN");
    try {
        body();
        exec("COMMIT");
    } catch (...) {
        rollback();
        throw;
    }
}

// Address lists in one text column: name, 0x1F, address, 0x1E for each.
std::string encodeAddresses(const std::vector<Address>& addresses);
std::vector<Address> decodeAddresses(std::string_view text);

// Calls visit(name, address) with views into a stored address list, in order, without copying.
template <class Visit>
void forEachAddress(std::string_view text, Visit&& visit) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\x1e', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view piece = text.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) continue;
        size_t us = piece.find('\x1f');
        if (us == std::string_view::npos)
            visit(piece, std::string_view());
        else
            visit(piece.substr(0, us), piece.substr(us + 1));
    }
}

}  // namespace kivo
