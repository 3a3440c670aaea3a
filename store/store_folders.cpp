// Folder lists, folder counters, renames and the role map of a mailbox.

#include <algorithm>
#include <array>

#include "core/text.h"
#include "store/stmt.h"
#include "store/store.h"

namespace kivo {

namespace {

// Keeps each account's folder list and counters in SQLite, carries cached rows along when a folder
// is renamed, drops them when one is cleared or deleted, and works out which folder serves each
// mail role. The methods that touch the database take mutex_ themselves; folderRoles takes no lock
// of its own and gets its list through folders(). Clearing, deleting and renaming call forgetGone
// under that lock before they change rows, so uids remembered as gone under a name do not hold
// back messages stored there later.
struct RoleNames {
    const char* role;
    const char* flag;   // the special-use attribute
    const char* names;  // well-known leaf names, in order of preference
};

// folderRoles compares these names with a lowercased leaf, so they must be lower case themselves.
// Accented letters are written as UTF-8 bytes; a hex escape swallows every hex digit after it, so
// a name with a letter from a to f right behind one needs its literal split. The inbox is absent
// because folderRoles seeds it directly.
constexpr std::array<RoleNames, 4> kRoles = {{
    {"sent", "\\Sent",
     "sent|sent items|sent mail|sent messages|sent-mail|outbox sent|gesendet|envoy\xc3\xa9s|enviados"},
    {"drafts", "\\Drafts", "drafts|draft|entw\xc3\xbcrfe|brouillons|borradores"},
    {"spam", "\\Junk", "spam|junk|bulk mail|bulk|junk e-mail|junk email|junk mail"},
    {"trash", "\\Trash", "trash|deleted|deleted items|deleted messages|bin|papierkorb|corbeille|papelera"},
}};

// With the delimiter "/", "Work/Sent" is cut after position 4 and gives "Sent". The empty
// delimiter needs its own return: rfind of an empty string finds the end, which would make every
// leaf empty.
std::string leafName(const Folder& f) {
    if (f.delim.empty()) return f.display;
    size_t at = f.display.rfind(f.delim);
    return at == std::string::npos ? f.display : f.display.substr(at + f.delim.size());
}

}  // namespace

// The prefix is compared as a bound value over SQLite's own length of it, so lengths count characters as
// substr does, and never as a pattern ("_" and "%" occur in folder names).
const char* const Store::kFolderOrBelow =
    "account_id=?1 AND (folder=?2 OR (?3 <> '' AND substr(folder,1,length(?4))=?4))";

// Fills ?1 to ?4 of kFolderOrBelow, so a statement's own parameters start at ?5. For "Work" and
// "/" the prefix is "Work/", which takes in "Work/2024" but not "Workshop". An empty delimiter
// leaves only the exact match.
void Store::bindFolderOrBelow(Stmt& stmt, int64_t accountId, const std::string& folder,
                              const std::string& delim) {
    stmt.bind(1, accountId);
    stmt.bindText(2, folder);
    stmt.bindText(3, delim);
    stmt.bindText(4, folder + delim);
}

// The given list replaces the stored one whole, so an empty list leaves the account without
// folders. Delete and inserts share a transaction, so a failure halfway does not leave a partial
// list.
void Store::saveFolders(int64_t accountId, const std::vector<Folder>& folders) {
    std::lock_guard lock(mutex_);
    transaction([&] {
        Stmt del(stmts_, "DELETE FROM folders WHERE account_id=?");
        del.bind(1, accountId);
        del.step();
        Stmt insert(
            stmts_,
            "INSERT OR REPLACE INTO folders (account_id,name,display,delim,flags) VALUES (?,?,?,?,?)");
        for (const auto& f : folders) {
            insert.bind(1, accountId);
            insert.bindText(2, f.name);
            insert.bindText(3, f.display);
            insert.bindText(4, f.delim);
            // folders() splits this text again with splitWords, so a flag must not contain a
            // blank.
            insert.bindText(5, join(f.flags, " "));
            insert.step();
            // SQLite refuses new bindings on a stepped statement until it is reset.
            insert.reset();
        }
    });
}

std::vector<Folder> Store::folders(int64_t accountId) {
    std::vector<Folder> out;
    {
        std::lock_guard lock(mutex_);
        Stmt select(stmts_, "SELECT name,display,delim,flags FROM folders WHERE account_id=?");
        select.bind(1, accountId);
        while (select.step())
            out.push_back(Folder{select.text(0), select.text(1), select.text(2), splitWords(select.text(3))});
    }
    // The order comes from folderBefore, not from SQL, and sorting the local copy needs no lock.
    std::sort(out.begin(), out.end(), folderBefore);
    return out;
}

// A folder without a stored row gives a default FolderState, not an error. The counters are
// unsigned here but signed 64-bit in SQLite; saveFolderState casts them the other way.
FolderState Store::folderState(int64_t accountId, const std::string& folder) {
    std::lock_guard lock(mutex_);
    Stmt select(stmts_,
                "SELECT uidvalidity,uidnext,exists_n,messages,unseen FROM folder_state "
                "WHERE account_id=? AND folder=?");
    select.bind(1, accountId);
    select.bindText(2, folder);
    FolderState s;
    if (select.step()) {
        s.uidvalidity = static_cast<uint64_t>(select.int64(0));
        s.uidnext = static_cast<uint64_t>(select.int64(1));
        s.exists = static_cast<uint64_t>(select.int64(2));
        s.messages = static_cast<uint64_t>(select.int64(3));
        s.unseen = static_cast<uint64_t>(select.int64(4));
    }
    return s;
}

// Replaces the whole row: a field the caller leaves at its default overwrites the stored value.
void Store::saveFolderState(int64_t accountId, const std::string& folder, const FolderState& state) {
    std::lock_guard lock(mutex_);
    Stmt upsert(
        stmts_,
        "INSERT OR REPLACE INTO folder_state (account_id,folder,uidvalidity,uidnext,exists_n,messages,"
        "unseen) VALUES (?,?,?,?,?,?,?)");
    upsert.bind(1, accountId);
    upsert.bindText(2, folder);
    upsert.bind(3, static_cast<int64_t>(state.uidvalidity));
    upsert.bind(4, static_cast<int64_t>(state.uidnext));
    upsert.bind(5, static_cast<int64_t>(state.exists));
    upsert.bind(6, static_cast<int64_t>(state.messages));
    upsert.bind(7, static_cast<int64_t>(state.unseen));
    upsert.step();
}

// Empties the cache of one folder but keeps its listing and its folder_state row, unlike
// deleteFolder.
void Store::clearFolder(int64_t accountId, const std::string& folder) {
    std::lock_guard lock(mutex_);
    forgetGone(accountId, folder);
    for (const char* sql : {"DELETE FROM msgs WHERE account_id=? AND folder=?",
                            "DELETE FROM bodies WHERE account_id=? AND folder=?"}) {
        Stmt del(stmts_, sql);
        del.bind(1, accountId);
        del.bindText(2, folder);
        del.step();
    }
}

// Matches the exact name only, so rows of folders below it stay. The folders table calls its
// column name where the others say folder, but the parameters are the same for all four
// statements.
void Store::deleteFolder(int64_t accountId, const std::string& folder) {
    std::lock_guard lock(mutex_);
    forgetGone(accountId, folder);
    for (const char* sql : {"DELETE FROM msgs WHERE account_id=? AND folder=?",
                            "DELETE FROM bodies WHERE account_id=? AND folder=?",
                            "DELETE FROM folder_state WHERE account_id=? AND folder=?",
                            "DELETE FROM folders WHERE account_id=? AND name=?"}) {
        Stmt del(stmts_, sql);
        del.bind(1, accountId);
        del.bindText(2, folder);
        del.step();
    }
}

void Store::renameFolder(int64_t accountId, const std::string& oldName, const std::string& newName,
                         const std::string& delim) {
    std::lock_guard lock(mutex_);
    // The whole account is forgotten because the rename also moves folders below the old name, and
    // gone_ is keyed by full folder name.
    forgetGone(accountId, {});
    transaction([&] {
        // Cached rows left under the new name (a folder of that name that went away on the server) would
        // collide with the renamed ones: they are stale, and go.
        for (const char* table : {"msgs", "bodies", "folder_state"}) {
            // The exclusion spares the rows about to be renamed when the new name lies above the
            // old one: moving "A/B" to "A" would otherwise delete "A/B" as a row below "A".
            Stmt del(stmts_, std::string("DELETE FROM ") + table + " WHERE " + kFolderOrBelow +
                                 " AND NOT (folder=?5 OR (?3 <> '' AND substr(folder,1,length(?6))=?6))");
            bindFolderOrBelow(del, accountId, newName, delim);
            del.bindText(5, oldName);
            del.bindText(6, oldName + delim);
            del.step();
        }
        // Only the leading old name is swapped: from "Work" to "Jobs", "Work/2024" keeps what
        // starts at character 5 and becomes "Jobs/2024". Rules follow the rename too, though the
        // delete above leaves them alone. The folders table is not touched.
        for (const char* table : {"msgs", "bodies", "folder_state", "rules"}) {
            Stmt update(stmts_, std::string("UPDATE ") + table +
                                    " SET folder=?5 || substr(folder,length(?2)+1) WHERE " + kFolderOrBelow);
            bindFolderOrBelow(update, accountId, oldName, delim);
            update.bindText(5, newName);
            update.step();
        }
    });
}

// Later sources fill gaps or override: special-use flags first, then well-known names for roles
// still open, then the account's own settings. A role nothing matches is left out of the map,
// except inbox, which falls back to "INBOX".
std::map<std::string, std::string> Store::folderRoles(const Account& account) {
    std::vector<Folder> list = folders(account.id);
    std::map<std::string, std::string> roles{{"inbox", "INBOX"}};
    for (const auto& f : list) {
        if (iequals(f.name, "INBOX")) roles["inbox"] = f.name;
        for (const auto& r : kRoles)
            if (f.hasFlag(r.flag) && !roles.count(r.role)) roles[r.role] = f.name;
    }
    for (const auto& r : kRoles) {
        if (roles.count(r.role)) continue;
        // The names form the outer loop, so their order outranks the folder order: with both
        // "Deleted" and "Trash" present, "trash" is tried first and wins.
        for (const auto& name : split(r.names, '|')) {
            auto match = std::find_if(list.begin(), list.end(), [&](const Folder& f) {
                return lower(leafName(f)) == name && !f.noSelect();
            });
            if (match != list.end()) {
                roles[r.role] = match->name;
                break;
            }
        }
    }
    // These entries overwrite whatever was detected and are not checked against the folder list;
    // an empty one keeps the detected folder.
    for (const auto& [role, folder] : account.roles)
        if (!folder.empty()) roles[role] = folder;
    return roles;
}

}  // namespace kivo
