// The offline operation queue of server mailboxes, and the messages kept here when the server refused them.

#include "store/stmt.h"
#include "store/store.h"

namespace kivo {

// Returns the row id, which is the handle deleteOp and bumpOpTries take; opId is only stored and
// handed back by ops. The insert does not set tries, so the count starts from the column's
// default.
int64_t Store::queueOp(int64_t accountId, const std::string& opId, const std::string& action,
                       const std::string& args) {
    std::lock_guard lock(mutex_);
    Stmt insert(
        stmts_,
        "INSERT INTO ops (account_id,op_id,action,args,created) VALUES (?,?,?,?,strftime('%s','now'))");
    insert.bind(1, accountId);
    insert.bindText(2, opId);
    insert.bindText(3, action);
    insert.bindText(4, args);
    insert.step();
    // Read while the mutex is still held: an insert by another thread on the same connection would
    // otherwise replace the id.
    return lastInsertId();
}

void Store::deleteOp(int64_t id) {
    std::lock_guard lock(mutex_);
    Stmt del(stmts_, "DELETE FROM ops WHERE id=?");
    del.bind(1, id);
    del.step();
}

// The addition happens in SQL, so no count read earlier can go stale. No number of tries removes
// the operation here; ops returns the count for its caller to judge.
void Store::bumpOpTries(int64_t id) {
    std::lock_guard lock(mutex_);
    Stmt update(stmts_, "UPDATE ops SET tries=tries+1 WHERE id=?");
    update.bind(1, id);
    update.step();
}

int64_t Store::opCount(int64_t accountId) {
    std::lock_guard lock(mutex_);
    Stmt count(stmts_,
               accountId ? "SELECT COUNT(*) FROM ops WHERE account_id=?" : "SELECT COUNT(*) FROM ops");
    // Account 0 means all mailboxes; that statement has no placeholder, so there is nothing to
    // bind.
    if (accountId) count.bind(1, accountId);
    return count.step() ? count.int64(0) : 0;
}

std::vector<OfflineOp> Store::ops(int64_t accountId) {
    std::lock_guard lock(mutex_);
    Stmt select(stmts_,
                accountId
                    ? "SELECT id,account_id,op_id,action,args,created,tries FROM ops WHERE account_id=? "
                      "ORDER BY id"
                    : "SELECT id,account_id,op_id,action,args,created,tries FROM ops ORDER BY id");
    if (accountId) select.bind(1, accountId);
    std::vector<OfflineOp> out;
    // Columns are read by position from 0, while parameters are bound from 1. Both SELECT lists
    // must therefore keep the same order: tries is column 6 in either.
    while (select.step())
        out.push_back(OfflineOp{select.int64(0), select.int64(1), select.text(2), select.text(3),
                                select.text(4), select.int64(5), static_cast<int32_t>(select.int64(6))});
    return out;
}

int64_t Store::keepLocalDraft(int64_t accountId, const std::string& raw, const std::string& reason) {
    std::lock_guard lock(mutex_);
    Stmt insert(
        stmts_,
        "INSERT INTO local_drafts (account_id,raw,reason,created) VALUES (?,?,?,strftime('%s','now'))");
    insert.bind(1, accountId);
    // Bound as a blob because a raw message may hold NULs or bytes that are not valid UTF-8;
    // localDrafts reads it back as a blob too.
    insert.bindBlob(2, raw);
    insert.bindText(3, reason);
    insert.step();
    return lastInsertId();
}

std::vector<LocalDraft> Store::localDrafts(int64_t accountId) {
    std::lock_guard lock(mutex_);
    // Unlike in ops, 0 is no wildcard here: it matches only drafts stored with account_id 0.
    Stmt select(stmts_,
                "SELECT id,account_id,raw,reason,created FROM local_drafts WHERE account_id=? ORDER BY id");
    select.bind(1, accountId);
    std::vector<LocalDraft> out;
    while (select.step())
        out.push_back(
            LocalDraft{select.int64(0), select.int64(1), select.blob(2), select.text(3), select.int64(4)});
    return out;
}

void Store::deleteLocalDraft(int64_t id) {
    std::lock_guard lock(mutex_);
    Stmt del(stmts_, "DELETE FROM local_drafts WHERE id=?");
    del.bind(1, id);
    del.step();
}

}  // namespace kivo
