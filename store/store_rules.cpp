// Mail rules of the mailboxes this PC serves itself.

#include "store/stmt.h"
#include "store/store.h"

namespace kivo {

// Rules come in ascending sort, and the id settles ties, so the order is the same on each call.
// Account 0 lists all mailboxes, grouped by account.
std::vector<Rule> Store::rules(int64_t accountId) {
    std::lock_guard lock(mutex_);
    Stmt select(stmts_,
                accountId
                    ? "SELECT id,account_id,field,value,folder,mark_read,flag,enabled,sort,hits FROM rules "
                      "WHERE account_id=? ORDER BY sort,id"
                    : "SELECT id,account_id,field,value,folder,mark_read,flag,enabled,sort,hits FROM rules "
                      "ORDER BY account_id,sort,id");
    if (accountId) select.bind(1, accountId);
    std::vector<Rule> out;
    while (select.step())
        out.push_back(Rule{select.int64(0), select.int64(1), select.text(2), select.text(3), select.text(4),
                           select.flag(5), select.flag(6), select.flag(7),
                           static_cast<int32_t>(select.int64(8)), select.int64(9)});
    return out;
}

// An id of 0 inserts a new rule and writes its id back into the argument, so saving the same
// object again updates that row instead of adding a second one.
int64_t Store::saveRule(Rule& rule) {
    std::lock_guard lock(mutex_);
    if (rule.id != 0) {
        // hits is left out, so editing a rule keeps the count that addRuleHits has built up.
        Stmt update(
            stmts_,
            "UPDATE rules SET account_id=?,field=?,value=?,folder=?,mark_read=?,flag=?,enabled=?,sort=? "
            "WHERE id=?");
        update.bind(1, rule.accountId);
        update.bindText(2, rule.field);
        update.bindText(3, rule.value);
        update.bindText(4, rule.folder);
        update.bind(5, rule.markRead);
        update.bind(6, rule.flag);
        update.bind(7, rule.enabled);
        update.bind(8, rule.sort);
        update.bind(9, rule.id);
        update.step();
        return rule.id;
    }
    // A new rule goes last: rule.sort is ignored and the highest sort over all mailboxes plus one
    // is used. With a highest sort of 7 it gets 8; in an empty table MAX is NULL, COALESCE makes
    // it 0, and the rule gets 1.
    Stmt insert(stmts_,
                "INSERT INTO rules (account_id,field,value,folder,mark_read,flag,enabled,sort) "
                "VALUES (?,?,?,?,?,?,?,(SELECT COALESCE(MAX(sort),0)+1 FROM rules))");
    insert.bind(1, rule.accountId);
    insert.bindText(2, rule.field);
    insert.bindText(3, rule.value);
    insert.bindText(4, rule.folder);
    insert.bind(5, rule.markRead);
    insert.bind(6, rule.flag);
    insert.bind(7, rule.enabled);
    insert.step();
    rule.id = lastInsertId();
    return rule.id;
}

void Store::deleteRule(int64_t id) {
    std::lock_guard lock(mutex_);
    Stmt del(stmts_, "DELETE FROM rules WHERE id=?");
    del.bind(1, id);
    del.step();
}

void Store::addRuleHits(int64_t id, int64_t count) {
    std::lock_guard lock(mutex_);
    Stmt update(stmts_, "UPDATE rules SET hits=hits+? WHERE id=?");
    update.bind(1, count);
    update.bind(2, id);
    update.step();
}

// Uses the same condition as detachRulesFromFolder, so it tells beforehand how many rules that
// call would touch.
int32_t Store::countRulesIntoFolder(int64_t accountId, const std::string& folder, const std::string& delim) {
    std::lock_guard lock(mutex_);
    Stmt count(stmts_, std::string("SELECT COUNT(*) FROM rules WHERE ") + kFolderOrBelow);
    bindFolderOrBelow(count, accountId, folder, delim);
    return count.step() ? static_cast<int32_t>(count.int64(0)) : 0;
}

// Keeps the rules but takes the folder out of them. A rule that also marks as read stays enabled
// with an empty folder; one with mark_read=0 and flag=0 ends up disabled as well.
void Store::detachRulesFromFolder(int64_t accountId, const std::string& folder, const std::string& delim) {
    std::lock_guard lock(mutex_);
    // First switch off the rules whose only action was the move; after the second statement no rule
    // names the folder any more.
    for (const char* head : {"UPDATE rules SET enabled=0 WHERE mark_read=0 AND flag=0 AND ",
                             "UPDATE rules SET folder='' WHERE "}) {
        // The condition is appended to a head ending in AND or in WHERE, so it must hold together
        // as one term: a bare OR in it would escape the first head's AND. Each pass prepares its
        // own statement and needs its own binding.
        Stmt update(stmts_, std::string(head) + kFolderOrBelow);
        bindFolderOrBelow(update, accountId, folder, delim);
        update.step();
    }
}

}  // namespace kivo
