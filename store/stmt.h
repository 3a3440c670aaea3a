#pragma once
// One prepared SQLite statement, owned by the store operation that made it: prepared (or taken from the
// connection's cache) when made, and finalized (or given back) when destroyed, so every exit path, normal
// or thrown, releases it.

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace kivo {

class StmtCache;

class Stmt {
public:
    // Raises Error "DB prepare failed: <message> — <sql>".
    Stmt(sqlite3* db, const std::string& sql);
    // The same through the connection's cache of statements.
    Stmt(StmtCache& cache, const std::string& sql);
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    // True on a row, false when done; any other result raises Error "DB error: <message>".
    bool step();
    // Resets the statement so it can be bound and stepped again (the bindings stay until rebound).
    void reset();

    // Parameters count from 1; text and blobs are copied at once.
    void bind(int index, int64_t value);
    void bindText(int index, std::string_view value);
    // The same without the copy: the bytes must stay as they are until the statement is stepped and
    // bound again (or destroyed).
    void bindTextView(int index, std::string_view value);
    void bindBlob(int index, std::string_view bytes);

    // The column's bytes, exactly as many as stored (zero bytes inside a blob survive); NULL reads empty.
    std::string text(int column) const;
    // The same for a blob column, read without the text conversion (no extra copy of a large body).
    std::string blob(int column) const;
    // The column's text in SQLite's own buffer, without a copy: valid until the next step or reset.
    std::string_view view(int column) const;
    int64_t int64(int column) const;
    bool flag(int column) const { return int64(column) != 0; }

    sqlite3_stmt* handle() const { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
    StmtCache* cache_ = nullptr;
    std::string sql_;  // the cache's key, when there is a cache
};

}  // namespace kivo
