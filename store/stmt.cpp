/*
 * Runs one SQLite statement from binding through stepping to reading its columns. The constructor
 * used decides the end: a statement taken from the cache goes back to it, one prepared directly is
 * finalized. Columns are read after a step that returned true.
 */
#include "store/stmt.h"

#include <sqlite3.h>

#include "core/error.h"
#include "store/stmt_cache.h"

namespace kivo {

Stmt::Stmt(sqlite3* db, const std::string& sql) : stmt_(StmtCache::prepare(db, sql)) {}

// If take throws, the destructor does not run, so nothing is given back.
Stmt::Stmt(StmtCache& cache, const std::string& sql) : stmt_(cache.take(sql)), cache_(&cache), sql_(sql) {}

Stmt::~Stmt() {
    if (cache_)
        cache_->give(sql_, stmt_);
    else
        sqlite3_finalize(stmt_);
}

bool Stmt::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw Error(std::string("DB error: ") + sqlite3_errmsg(sqlite3_db_handle(stmt_)));
}

// SQLite refuses new bindings on a statement that was stepped and not reset, so a loop resets
// between runs.
void Stmt::reset() {
    sqlite3_reset(stmt_);
}

void Stmt::bind(int index, int64_t value) {
    sqlite3_bind_int64(stmt_, index, value);
}

// A null pointer would bind NULL, which the NOT NULL columns refuse; an empty value is meant.
static const char kEmpty[1] = {0};

void Stmt::bindText(int index, std::string_view value) {
    sqlite3_bind_text64(stmt_, index, value.empty() ? kEmpty : value.data(), value.size(), SQLITE_TRANSIENT,
                        SQLITE_UTF8);
}

void Stmt::bindTextView(int index, std::string_view value) {
    // kEmpty has static storage, so an empty value outlives the binding too.
    sqlite3_bind_text64(stmt_, index, value.empty() ? kEmpty : value.data(), value.size(), SQLITE_STATIC,
                        SQLITE_UTF8);
}

void Stmt::bindBlob(int index, std::string_view bytes) {
    sqlite3_bind_blob64(stmt_, index, bytes.empty() ? kEmpty : bytes.data(), bytes.size(), SQLITE_TRANSIENT);
}

std::string Stmt::text(int column) const {
    // The text comes before the length: it may convert the value, and the length then counts the
    // converted bytes. A stored integer 42 gives n = 2.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    int n = sqlite3_column_bytes(stmt_, column);
    return p ? std::string(p, static_cast<size_t>(n)) : std::string();
}

std::string_view Stmt::view(int column) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    int n = sqlite3_column_bytes(stmt_, column);
    return p ? std::string_view(p, static_cast<size_t>(n)) : std::string_view();
}

std::string Stmt::blob(int column) const {
    // SQLite returns a null pointer for a zero-length blob too.
    const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
    int n = sqlite3_column_bytes(stmt_, column);
    return p ? std::string(p, static_cast<size_t>(n)) : std::string();
}

int64_t Stmt::int64(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

}  // namespace kivo
