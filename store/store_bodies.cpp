// The cache of raw messages and its retention rule.

#include <ctime>

#include "store/stmt.h"
#include "store/store.h"

namespace kivo {

namespace {

// Keeps raw messages in the bodies table and decides which ones to drop or download. saveBody
// stores a message under account, folder, uidvalidity and uid, body and hasBody look it up by the
// same four values, and touchBody records when it was opened. pruneCache and bodiesToFetch both
// take their limit from this cut-off, so with the same number of days a message recent enough to
// be fetched is also recent enough to be kept. For 30 days the cut-off is the current Unix time
// minus 2592000 seconds.
int64_t cutOff(int32_t days) {
    return static_cast<int64_t>(std::time(nullptr)) - int64_t{days} * 86400;
}

}  // namespace

void Store::saveBody(int64_t accountId, const std::string& folder, uint64_t uidvalidity, uint64_t uid,
                     const std::string& raw) {
    std::lock_guard lock(mutex_);
    // Replacing a row sets opened back to 0: the statement does not name it.
    Stmt insert(stmts_,
                "INSERT OR REPLACE INTO bodies (account_id,folder,uidvalidity,uid,raw,fetched) "
                "VALUES (?,?,?,?,?,strftime('%s','now'))");
    insert.bind(1, accountId);
    insert.bindText(2, folder);
    // SQLite integers are signed 64-bit, so unsigned values are cast on the way in; the lookups
    // cast the same way, so even values above the signed range would match.
    insert.bind(3, static_cast<int64_t>(uidvalidity));
    insert.bind(4, static_cast<int64_t>(uid));
    insert.bindBlob(5, raw);
    insert.step();
}

// A copy stored under another uidvalidity is not found, because the same uid may then name a
// different message. No result means no row, which differs from a stored empty message.
std::optional<std::string> Store::body(int64_t accountId, const std::string& folder, uint64_t uidvalidity,
                                       uint64_t uid) {
    std::lock_guard lock(mutex_);
    Stmt select(stmts_, "SELECT raw FROM bodies WHERE account_id=? AND folder=? AND uidvalidity=? AND uid=?");
    select.bind(1, accountId);
    select.bindText(2, folder);
    select.bind(3, static_cast<int64_t>(uidvalidity));
    select.bind(4, static_cast<int64_t>(uid));
    if (!select.step()) return std::nullopt;
    return select.blob(0);
}

bool Store::hasBody(int64_t accountId, const std::string& folder, uint64_t uidvalidity, uint64_t uid) {
    std::lock_guard lock(mutex_);
    Stmt select(stmts_, "SELECT 1 FROM bodies WHERE account_id=? AND folder=? AND uidvalidity=? AND uid=?");
    select.bind(1, accountId);
    select.bindText(2, folder);
    select.bind(3, static_cast<int64_t>(uidvalidity));
    select.bind(4, static_cast<int64_t>(uid));
    return select.step();
}

void Store::touchBody(int64_t accountId, const std::string& folder, uint64_t uid) {
    std::lock_guard lock(mutex_);
    Stmt update(stmts_,
                "UPDATE bodies SET opened=strftime('%s','now') WHERE account_id=? AND folder=? AND uid=?");
    update.bind(1, accountId);
    update.bindText(2, folder);
    update.bind(3, static_cast<int64_t>(uid));
    update.step();
}

void Store::pruneCache(int64_t accountId, int32_t days) {
    std::lock_guard lock(mutex_);
    // Taken once, so both statements judge by the same moment.
    int64_t cut = cutOff(days);
    // A mailbox keeps the messages of the last `days` days, and older ones opened within that time.
    for (const char* sql :
         {"DELETE FROM bodies WHERE account_id=? AND opened < ? AND NOT EXISTS (SELECT 1 FROM msgs m WHERE "
          "m.account_id=bodies.account_id AND m.folder=bodies.folder AND m.uid=bodies.uid AND m.date >= ?)",
          "DELETE FROM msgs WHERE account_id=? AND date < ? AND NOT EXISTS (SELECT 1 FROM bodies x WHERE "
          "x.account_id=msgs.account_id AND x.folder=msgs.folder AND x.uid=msgs.uid AND x.opened >= ?)"}) {
        Stmt del(stmts_, sql);
        del.bind(1, accountId);
        del.bind(2, cut);
        // The cut-off is bound twice, for the row's own test and for the subquery. With 30 days, a
        // message dated 45 days ago and opened 5 days ago keeps both its rows; one never opened
        // has opened 0 and loses both. A body without a msgs row stays only if opened in time.
        del.bind(3, cut);
        del.step();
    }
}

// Lists the newest missing messages first, at most limit of them. Once those are saved, the next
// call moves on to older ones. A body counts as present only under the folder's current
// uidvalidity, or 0 if folder_state has no row: one saved under 7 is listed again when the folder
// has 8.
std::vector<BodyRef> Store::bodiesToFetch(int64_t accountId, int32_t days, int32_t limit) {
    std::lock_guard lock(mutex_);
    Stmt select(
        stmts_,
        "SELECT m.folder,m.uid FROM msgs m LEFT JOIN folder_state s ON s.account_id=m.account_id AND "
        "s.folder=m.folder WHERE m.account_id=? AND m.date >= ? AND NOT EXISTS (SELECT 1 FROM bodies b "
        "WHERE b.account_id=m.account_id AND b.folder=m.folder AND b.uid=m.uid AND "
        "b.uidvalidity=COALESCE(s.uidvalidity,0)) ORDER BY m.date DESC LIMIT ?");
    select.bind(1, accountId);
    select.bind(2, cutOff(days));
    select.bind(3, limit);
    std::vector<BodyRef> out;
    while (select.step()) out.push_back(BodyRef{select.text(0), static_cast<uint64_t>(select.int64(1))});
    return out;
}

}  // namespace kivo
