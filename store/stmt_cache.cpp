/*
 * Keeps prepared statements in a list ordered by when they were last taken, with a map from SQL
 * text to list entry. A take moves a free entry to the front or adds one and evicts from the back;
 * a give frees the entry.
 */
#include "store/stmt_cache.h"

#include <sqlite3.h>

#include "core/error.h"

namespace kivo {

sqlite3_stmt* StmtCache::prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        std::string message = std::string("DB prepare failed: ") + sqlite3_errmsg(db) + " \u2014 " + sql;
        sqlite3_finalize(stmt);
        throw Error(message);
    }
    return stmt;
}

sqlite3_stmt* StmtCache::take(const std::string& sql) {
    const auto found = bySql_.find(sql);
    if (found != bySql_.end()) {
        const Entries::iterator entry = found->second;
        // This extra statement is not listed; give knows it by its pointer.
        if (entry->inUse) return prepare(db_, sql);
        entry->inUse = true;
        // Splicing moves the node itself, so the map's iterator and key stay valid.
        entries_.splice(entries_.begin(), entries_, entry);
        return entry->stmt;
    }
    sqlite3_stmt* stmt = prepare(db_, sql);
    entries_.push_front(Entry{sql, stmt, true});
    bySql_.emplace(entries_.front().sql, entries_.begin());
    // The least used lately that are free go; one in use stays until given back.
    for (auto last = std::prev(entries_.end()); entries_.size() > capacity_ && last != entries_.begin();) {
        const auto before = std::prev(last);
        if (!last->inUse) {
            // The map entry goes first, as its key views the text erased with the list entry.
            bySql_.erase(last->sql);
            sqlite3_finalize(last->stmt);
            entries_.erase(last);
        }
        last = before;
    }
    return stmt;
}

void StmtCache::give(const std::string& sql, sqlite3_stmt* stmt) {
    const auto found = bySql_.find(sql);
    if (found == bySql_.end() || found->second->stmt != stmt) {
        sqlite3_finalize(stmt);
        return;
    }
    sqlite3_reset(stmt);
    // This also drops pointers from bindTextView, whose bytes may not outlive the borrower.
    sqlite3_clear_bindings(stmt);
    found->second->inUse = false;
}

void StmtCache::clear() {
    for (const Entry& entry : entries_) sqlite3_finalize(entry.stmt);
    bySql_.clear();
    entries_.clear();
}

}  // namespace kivo
