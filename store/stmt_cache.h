#pragma once
// The prepared statements of one connection, kept by their SQL text for the next operation that runs the
// same text. The store runs the same short statements again and again, and preparing one (the parser and
// the planner, far more code than stepping it) costs more than running it; for a mailbox watcher that
// wakes once a minute, it is much of what a wake costs.
//
// A statement taken is marked in use until given back; a second taker of the same text meanwhile gets a
// statement of its own, dropped when given back. One given back is reset (it holds no read transaction)
// and its bindings cleared. Beyond the capacity, the statement used least lately is dropped. The cache is
// reached under the same lock as its connection, and is emptied before the connection closes.

#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace kivo {

class StmtCache {
public:
    explicit StmtCache(size_t capacity = 128) : capacity_(capacity) {}
    ~StmtCache() { clear(); }
    StmtCache(const StmtCache&) = delete;
    StmtCache& operator=(const StmtCache&) = delete;

    // The connection served; set once it is open.
    void attach(sqlite3* db) { db_ = db; }
    sqlite3* db() const { return db_; }

    // A statement for `sql`: the kept one when it is free, else a new one. Raises Error "DB prepare
    // failed: <message> — <sql>".
    sqlite3_stmt* take(const std::string& sql);
    // Hands back what take gave for `sql`.
    void give(const std::string& sql, sqlite3_stmt* stmt);
    // Drops every kept statement; none may be in use.
    void clear();
    size_t size() const { return entries_.size(); }

    // Prepares `sql` on `db`, raising as take does.
    static sqlite3_stmt* prepare(sqlite3* db, const std::string& sql);

private:
    struct Entry {
        std::string sql;
        sqlite3_stmt* stmt = nullptr;
        bool inUse = false;
    };
    using Entries = std::list<Entry>;

    sqlite3* db_ = nullptr;
    size_t capacity_;
    Entries entries_;                                                // the one used most lately first
    std::unordered_map<std::string_view, Entries::iterator> bySql_;  // views of the entries' own texts
};

}  // namespace kivo
