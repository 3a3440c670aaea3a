#include "store/store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include "core/error.h"
#include "core/random.h"
#include "store/stmt.h"

namespace kivo {

namespace {

// The tables are made by four scripts; columns that came later are added by the migration below, in a
// new file as in an old one, so they always stand after the scripted columns.
constexpr const char* kScript1 = R"sql(
CREATE TABLE IF NOT EXISTS meta (k TEXT PRIMARY KEY, v TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS accounts (
  id INTEGER PRIMARY KEY,
  label TEXT NOT NULL,
  name TEXT NOT NULL DEFAULT '',
  email TEXT NOT NULL,
  imap_host TEXT NOT NULL,
  imap_port INTEGER NOT NULL,
  imap_sec TEXT NOT NULL,
  smtp_host TEXT NOT NULL,
  smtp_port INTEGER NOT NULL,
  smtp_sec TEXT NOT NULL,
  username TEXT NOT NULL,
  password_enc BLOB NOT NULL,
  color TEXT NOT NULL,
  signature TEXT NOT NULL DEFAULT '',
  insecure INTEGER NOT NULL DEFAULT 0,
  sort INTEGER NOT NULL DEFAULT 0,
  roles TEXT NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS folders (
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  display TEXT NOT NULL,
  delim TEXT NOT NULL,
  flags TEXT NOT NULL,
  PRIMARY KEY (account_id, name)
);
CREATE TABLE IF NOT EXISTS folder_state (
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  folder TEXT NOT NULL,
  uidvalidity INTEGER NOT NULL DEFAULT 0,
  uidnext INTEGER NOT NULL DEFAULT 0,
  exists_n INTEGER NOT NULL DEFAULT 0,
  messages INTEGER NOT NULL DEFAULT 0,
  unseen INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (account_id, folder)
);
CREATE TABLE IF NOT EXISTS msgs (
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  folder TEXT NOT NULL,
  uid INTEGER NOT NULL,
  subject TEXT NOT NULL,
  from_a TEXT NOT NULL,
  to_a TEXT NOT NULL,
  date INTEGER NOT NULL,
  size INTEGER NOT NULL,
  seen INTEGER NOT NULL,
  flagged INTEGER NOT NULL,
  answered INTEGER NOT NULL,
  draft INTEGER NOT NULL,
  attach INTEGER NOT NULL,
  preview TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (account_id, folder, uid)
);
CREATE INDEX IF NOT EXISTS msgs_date ON msgs(account_id, folder, date DESC);
CREATE TABLE IF NOT EXISTS bodies (
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  folder TEXT NOT NULL,
  uidvalidity INTEGER NOT NULL,
  uid INTEGER NOT NULL,
  raw BLOB NOT NULL,
  fetched INTEGER NOT NULL,
  PRIMARY KEY (account_id, folder, uidvalidity, uid)
);
CREATE TABLE IF NOT EXISTS contacts (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL DEFAULT '',
  email TEXT NOT NULL DEFAULT '',
  other_emails TEXT NOT NULL DEFAULT '',
  phone TEXT NOT NULL DEFAULT '',
  company TEXT NOT NULL DEFAULT '',
  notes TEXT NOT NULL DEFAULT '',
  updated INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS rules (
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  field TEXT NOT NULL,
  value TEXT NOT NULL,
  folder TEXT NOT NULL DEFAULT '',
  mark_read INTEGER NOT NULL DEFAULT 0,
  flag INTEGER NOT NULL DEFAULT 0,
  enabled INTEGER NOT NULL DEFAULT 1,
  sort INTEGER NOT NULL DEFAULT 0,
  hits INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS ops (
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  op_id TEXT NOT NULL,
  action TEXT NOT NULL,
  args TEXT NOT NULL,
  created INTEGER NOT NULL,
  tries INTEGER NOT NULL DEFAULT 0
);
)sql";

constexpr const char* kScript2 = R"sql(
CREATE TABLE IF NOT EXISTS notes (
  id INTEGER PRIMARY KEY,
  uid TEXT NOT NULL UNIQUE,
  title TEXT NOT NULL DEFAULT '',
  body TEXT NOT NULL DEFAULT '',
  mail TEXT NOT NULL DEFAULT '',
  created INTEGER NOT NULL DEFAULT 0,
  updated INTEGER NOT NULL DEFAULT 0,
  trashed INTEGER NOT NULL DEFAULT 0,
  purged INTEGER NOT NULL DEFAULT 0,
  dirty INTEGER NOT NULL DEFAULT 0
);
)sql";

constexpr const char* kScript3 = R"sql(
CREATE TABLE IF NOT EXISTS events (
  id INTEGER PRIMARY KEY,
  sid TEXT NOT NULL UNIQUE,
  uid TEXT NOT NULL,
  rid INTEGER NOT NULL DEFAULT 0,
  seq INTEGER NOT NULL DEFAULT 0,
  title TEXT NOT NULL DEFAULT '',
  location TEXT NOT NULL DEFAULT '',
  notes TEXT NOT NULL DEFAULT '',
  start INTEGER NOT NULL,
  end INTEGER NOT NULL,
  all_day INTEGER NOT NULL DEFAULT 0,
  tz TEXT NOT NULL DEFAULT '',
  rrule TEXT NOT NULL DEFAULT '',
  exdates TEXT NOT NULL DEFAULT '',
  alarms TEXT NOT NULL DEFAULT '',
  organizer TEXT NOT NULL DEFAULT '',
  attendees TEXT NOT NULL DEFAULT '[]',
  my_status TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL DEFAULT 'confirmed',
  acct INTEGER NOT NULL DEFAULT 0,
  pc INTEGER NOT NULL DEFAULT 0,
  itip TEXT NOT NULL DEFAULT '',
  color TEXT NOT NULL DEFAULT '',
  created INTEGER NOT NULL DEFAULT 0,
  updated INTEGER NOT NULL DEFAULT 0,
  deleted INTEGER NOT NULL DEFAULT 0,
  dirty INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS events_uid ON events(uid);
CREATE TABLE IF NOT EXISTS reminder_log (k TEXT PRIMARY KEY, at INTEGER NOT NULL);
)sql";

// Messages of server mailboxes that the server refused after they waited in the offline queue.
constexpr const char* kScript4 = R"sql(
CREATE TABLE IF NOT EXISTS local_drafts (
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  raw BLOB NOT NULL,
  reason TEXT NOT NULL,
  created INTEGER NOT NULL
);
)sql";

struct AddedColumn {
    const char* table;
    const char* column;
    const char* declaration;
};

// Added after script 1.
constexpr AddedColumn kAddedToScript1[] = {
    {"accounts", "kind", "TEXT NOT NULL DEFAULT 'local'"},
    {"accounts", "remote_id", "INTEGER NOT NULL DEFAULT 0"},
    {"accounts", "active", "INTEGER NOT NULL DEFAULT 1"},
    {"accounts", "cert_pin", "TEXT NOT NULL DEFAULT ''"},
    {"accounts", "smtp_cert_pin", "TEXT NOT NULL DEFAULT ''"},
    {"contacts", "uid", "TEXT NOT NULL DEFAULT ''"},
    {"contacts", "deleted", "INTEGER NOT NULL DEFAULT 0"},
    {"contacts", "dirty", "INTEGER NOT NULL DEFAULT 0"},
    {"bodies", "opened", "INTEGER NOT NULL DEFAULT 0"},
    {"msgs", "arrived", "INTEGER NOT NULL DEFAULT 0"},
};

// Added after scripts 2 and 3.
constexpr AddedColumn kAddedToScript3[] = {
    {"events", "kind", "TEXT NOT NULL DEFAULT ''"},
    {"events", "done", "INTEGER NOT NULL DEFAULT 0"},
    {"events", "mail", "TEXT NOT NULL DEFAULT ''"},
};

}  // namespace

Store::Store(const std::string& path) {
    // SQLite gives a new file the process's default mode, and its -wal and -shm files copy the main
    // file's: making the file first keeps all three private to the user.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    // The store's own mutex already keeps the connection to one thread at a time (every operation holds it
    // throughout), so SQLite is spared locking it again around each call, which made reading a row's
    // columns cost half as much again.
    constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (fd < 0 || sqlite3_open_v2(path.c_str(), &db_, kOpenFlags, nullptr) != SQLITE_OK) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw Error("Can't open database " + path);
    }
    stmts_.attach(db_);
    try {
        sqlite3_busy_timeout(db_, 5000);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
        exec("PRAGMA foreign_keys=ON");
        migrate();
    } catch (...) {
        stmts_.clear();
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

Store::~Store() {
    // A connection with statements left open would not close.
    stmts_.clear();
    sqlite3_close(db_);
}

void Store::exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : "?";
        sqlite3_free(message);
        throw Error("DB error: " + text);
    }
}

void Store::rollback() noexcept {
    // SQLite may already have rolled back by itself (a full disk, an interrupt); the first error is what
    // the caller must see, so a failing ROLLBACK is not reported over it.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

int64_t Store::lastInsertId() const {
    return sqlite3_last_insert_rowid(db_);
}

void Store::addColumnIfMissing(const std::string& table, const std::string& column,
                               const std::string& declaration) {
    {
        Stmt info(stmts_, "PRAGMA table_info(" + table + ")");
        while (info.step())
            if (info.text(1) == column) return;
    }
    exec(("ALTER TABLE " + table + " ADD COLUMN " + column + " " + declaration).c_str());
}

void Store::migrate() {
    exec(kScript1);
    for (const auto& c : kAddedToScript1) addColumnIfMissing(c.table, c.column, c.declaration);
    exec(kScript2);
    exec(kScript3);
    for (const auto& c : kAddedToScript3) addColumnIfMissing(c.table, c.column, c.declaration);
    exec(kScript4);

    std::vector<int64_t> withoutUid;
    {
        Stmt select(stmts_, "SELECT id FROM contacts WHERE uid=''");
        while (select.step()) withoutUid.push_back(select.int64(0));
    }
    if (withoutUid.empty()) return;
    Stmt update(stmts_, "UPDATE contacts SET uid=? WHERE id=?");
    for (int64_t id : withoutUid) {
        update.bindText(1, randomHex(12));
        update.bind(2, id);
        update.step();
        update.reset();
    }
}

}  // namespace kivo
