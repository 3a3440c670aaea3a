// The store's file: schema, migration of older files, privacy of the file, errors, cascades,
// all-or-nothing batches and waiting on a lock held by another process.

#include <sqlite3.h>
#include <stdio.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <thread>

#include "core/error.h"
#include "store/stmt.h"
#include "tests/store/store_fixture.h"
#include "tests/support/read_file.h"
#include "tests/support/run_command.h"

namespace kivo::test {
namespace {

// Runs the command-line shell as a separate process, so it sees only what is committed to the
// file. The path goes inside single quotes and must not contain one.
std::string schemaText(const std::string& path) {
    return runCommand("sqlite3 '" + path + "' .schema");
}

// "name type notnull default" of every column of a table, in order.
std::string columns(RawDb& db, const std::string& table) {
    // The coalesce matters: a column without a default has a NULL dflt_value, which would turn its
    // whole text into NULL, and group_concat skips NULLs, so the column would silently drop out of
    // the comparison. A required text column k without a default reads "k TEXT 1 -". The quotes
    // around notnull are needed because it is also an SQL keyword.
    return db.value(
        "SELECT group_concat(name||' '||type||' '||\"notnull\"||' '||coalesce(dflt_value,'-'), ', ') "
        "FROM pragma_table_info('" +
        table + "')");
}

// The migration test compares the columns of these tables only, so a new table has to be added
// here to be covered.
constexpr const char* kTables[] = {"meta", "accounts", "folders",  "folder_state",
                                   "msgs", "bodies",   "contacts", "rules",
                                   "ops",  "notes",    "events",   "reminder_log"};

using StoreFileTest = StoreTest;

TEST_F(StoreFileTest, NewFileHasTheWholeSchema) {
    // An exact text comparison: a change to the schema needs the same change in the fixture file,
    // down to spacing and order.
    EXPECT_EQ(schemaText(path), readFile(KIVO_FIXTURES "/store/schema.sql"));
    EXPECT_EQ(raw().value("PRAGMA journal_mode"), "wal");
}

TEST_F(StoreFileTest, FileAndLogArePrivate) {
    // A write first, so that the -wal file has been created before its mode is checked.
    store->setSetting("k", "v");
    for (const std::string& file : {path, path + "-wal"}) {
        struct stat st {};
        ASSERT_EQ(stat(file.c_str(), &st), 0) << file;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
    }
}

TEST_F(StoreFileTest, OldFileGainsTheAddedColumnsOnceWithTheirDefaults) {
    // Both connections of the fixture are closed first, since path is opened again further down as
    // the fresh file to compare with.
    store.reset();
    rawDb.reset();
    // The block closes the setup connection before the store opens the same file and migrates it.
    std::string old = dir.file("old.sqlite");
    {
        RawDb setup(old);
        setup.exec(readFile(KIVO_FIXTURES "/store/old_file.sql"));
    }
    auto migrated = std::make_unique<Store>(old);
    RawDb oldDb(old);
    Store fresh(path);
    RawDb freshDb(path);
    // Column order counts too: a migrated table must list its columns exactly as a new one does,
    // so an added column has to stand last in the schema as well.
    for (const char* table : kTables) EXPECT_EQ(columns(oldDb, table), columns(freshDb, table)) << table;

    auto a = migrated->account(1);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->kind, "local");
    EXPECT_EQ(a->remoteId, 0);
    EXPECT_TRUE(a->active);
    EXPECT_EQ(a->certPin, "");
    EXPECT_EQ(a->smtpCertPin, "");
    EXPECT_EQ(oldDb.number("SELECT opened FROM bodies"), 0);
    // Reads as an empty kind, done 0 and an empty mail. A NULL in one of them would make the whole
    // text NULL.
    EXPECT_EQ(oldDb.value("SELECT kind||'|'||done||'|'||mail FROM events"), "|0|");
    auto contacts = migrated->contacts();
    ASSERT_EQ(contacts.size(), 2u);
    for (const auto& c : contacts) {
        // Old contacts have no uid, so the migration makes one for each row: 24 lowercase hex
        // digits. A column default could not do this, as it would give both rows the same uid.
        EXPECT_EQ(c.uid.size(), 24u);
        EXPECT_EQ(c.uid.find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_FALSE(c.deleted);
    }
    EXPECT_NE(contacts[0].uid, contacts[1].uid);
    // Filling in the uid must not mark the old contacts as changed.
    EXPECT_EQ(oldDb.number("SELECT count(*) FROM contacts WHERE dirty=0"), 2);

    // Opening again changes nothing.
    std::string before = schemaText(old);
    // The second opening has to find the columns and uids in place: new uids here would give known
    // contacts another identity.
    migrated.reset();
    migrated = std::make_unique<Store>(old);
    EXPECT_EQ(schemaText(old), before);
    auto again = migrated->contacts();
    EXPECT_EQ(again[0].uid, contacts[0].uid);
    EXPECT_EQ(again[1].uid, contacts[1].uid);
    EXPECT_EQ(migrated->getSetting("ui_theme", ""), "light");
}

TEST_F(StoreFileTest, ErrorsCarryTheDatabaseTexts) {
    // SQLite creates a missing file but not a missing directory, so this open fails.
    std::string nowhere = dir.file("missing/kivo.sqlite");
    try {
        Store bad(nowhere);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "Can't open database " + nowhere);
    }

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    try {
        // The message joins SQLite's own text and the failing SQL with a dash, so the statement
        // can be found from the error alone.
        Stmt bad(db, "SELEC 1");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "DB prepare failed: near \"SELEC\": syntax error \u2014 SELEC 1");
    }
    sqlite3_close(db);

    // A row the schema refuses: the queue belongs to a mailbox that must exist.
    try {
        // No mailbox 999 exists. SQLite by default checks foreign keys only on connections that
        // switch them on, so this also shows that the store does so.
        store->queueOp(999, "op", "flag", "{}");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "DB error: FOREIGN KEY constraint failed");
    }
}

TEST_F(StoreFileTest, DeletingAMailboxTakesAllItsRowsAndNothingElse) {
    int64_t gone = addAccount("gone@example.org");
    int64_t kept = addAccount("kept@example.org");
    store->setSetting("ui_theme", "dark");
    Contact c;
    c.name = "Ann";
    store->saveContact(c);
    store->saveNote(Note{});
    CalEvent e;
    store->saveEvent(e);
    store->logReminder("r1");
    // Both mailboxes get exactly one row in each of the six tables checked below, so after the
    // deletion the counts must be 0 for one and 1 for the other.
    for (int64_t id : {gone, kept}) {
        store->saveFolders(id, {Folder{"INBOX", "INBOX", "/", {}}});
        store->saveFolderState(id, "INBOX", FolderState{1, 2, 3, 4, 5});
        MsgHead h;
        h.uid = 1;
        store->saveHeads(id, "INBOX", {h});
        store->saveBody(id, "INBOX", 1, 1, "raw");
        Rule r;
        r.accountId = id;
        store->saveRule(r);
        store->queueOp(id, "op", "flag", "{}");
    }

    store->deleteAccount(gone);

    for (const char* table : {"folders", "folder_state", "msgs", "bodies", "rules", "ops"}) {
        EXPECT_EQ(raw().number(std::string("SELECT count(*) FROM ") + table +
                               " WHERE account_id=" + std::to_string(gone)),
                  0)
            << table;
        EXPECT_EQ(raw().number(std::string("SELECT count(*) FROM ") + table +
                               " WHERE account_id=" + std::to_string(kept)),
                  1)
            << table;
    }
    // These tables belong to no mailbox and hold the one row written above; for meta that is
    // ui_theme, so the store may add no row of its own there.
    for (const char* table : {"meta", "contacts", "notes", "events", "reminder_log"})
        EXPECT_EQ(raw().number(std::string("SELECT count(*) FROM ") + table), 1) << table;
}

// A trigger that aborts on one chosen row stands in for a failure in the middle of a batch.
TEST_F(StoreFileTest, BatchesAreAllOrNothing) {
    int64_t id = addAccount();
    auto head = [](uint64_t uid) {
        MsgHead h;
        h.uid = uid;
        h.subject = "s" + std::to_string(uid);
        return h;
    };
    store->saveHeads(id, "Work", {head(1), head(2)});
    store->saveBody(id, "Work", 1, 1, "raw");
    Contact known;
    known.name = "Known";
    known.email = "known@example.org";
    store->saveContact(known);
    // Taken before any batch runs; every case must leave the contacts exactly like this.
    int64_t contactsBefore = raw().number("SELECT count(*) FROM contacts");
    std::string knownBefore = raw().value("SELECT other_emails||phone FROM contacts");

    struct Case {
        const char* name;
        const char* trigger;
        std::function<void()> batch;
    };
    // The address differs from the saved one only in case and brings a phone number, so a merge
    // into the known contact that is not undone shows up in the phone check.
    Contact merging;
    merging.email = "KNOWN@example.org";
    merging.phone = "123";
    Contact added;
    added.name = "New";
    added.email = "new@example.org";
    Contact poison;
    poison.name = "Poison";
    // In the list batches the refused row comes after good ones: uid 13 follows 10 and 11, uid 2
    // follows 1, Bad follows INBOX and Poison is third. Work is therefore already done when the
    // error comes, and has to be undone. For the rename, the check on msgs shows whether messages
    // moved without their bodies.
    Case cases[] = {
        {"saveHeads", "BEFORE INSERT ON msgs WHEN NEW.uid=13",
         [&] {
             store->saveHeads(id, "Work", {head(10), head(11), head(13), head(14)});
         }},
        {"deleteHeads", "BEFORE DELETE ON msgs WHEN OLD.uid=2",
         [&] {
             store->deleteHeads(id, "Work", {1, 2});
         }},
        {"saveFolders", "BEFORE INSERT ON folders WHEN NEW.name='Bad'",
         [&] {
             store->saveFolders(id, {Folder{"INBOX", "INBOX", "/", {}}, Folder{"Bad", "Bad", "/", {}}});
         }},
        {"renameFolder", "BEFORE UPDATE ON bodies", [&] { store->renameFolder(id, "Work", "Jobs", "/"); }},
        {"importContacts", "BEFORE INSERT ON contacts WHEN NEW.name='Poison'",
         [&] {
             store->importContacts({merging, added, poison});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // ABORT undoes only the statement that failed and leaves the transaction open, so the rows
        // written before it go away only if the store rolls back itself.
        raw().exec(std::string("CREATE TRIGGER poison ") + c.trigger +
                   " BEGIN SELECT RAISE(ABORT,'poisoned'); END");
        try {
            c.batch();
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), "DB error: poisoned");
        }
        // The inner query sorts by uid to give group_concat a fixed order; uids 1 and 2 in Work
        // read "Work1,Work2".
        EXPECT_EQ(raw().value("SELECT group_concat(folder||uid) FROM (SELECT * FROM msgs ORDER BY uid)"),
                  "Work1,Work2");
        EXPECT_EQ(raw().value("SELECT folder FROM bodies"), "Work");
        EXPECT_EQ(raw().number("SELECT count(*) FROM folders"), 0);
        EXPECT_EQ(raw().number("SELECT count(*) FROM contacts"), contactsBefore);
        EXPECT_EQ(raw().value("SELECT other_emails||phone FROM contacts"), knownBefore);
        raw().exec("DROP TRIGGER poison");
        // The connection is usable again: the next transaction goes through.
        store->saveHeads(id, "Other", {head(99)});
        // Removes the extra row again, so that the next case also starts from Work1 and Work2
        // only.
        store->deleteHeads(id, "Other", {99});
    }
}

// Another process holds the write lock: a store call waits for it up to the busy timeout.
class LockHolder {
public:
    // Returns once the lock is seen to be held, so a test can make its store call right away. The
    // shell stays alive on the open pipe and keeps the transaction open until release.
    explicit LockHolder(const std::string& path) : cli_(popen(("sqlite3 '" + path + "'").c_str(), "w")) {
        // The shell waits for the probe below, which can hold the file for a moment, instead of failing.
        fputs(".timeout 10000\nBEGIN EXCLUSIVE;\nINSERT INTO meta VALUES ('held', '1');\n", cli_);
        // Without the flush the commands would stay in this process's buffer and the shell would
        // never take the lock.
        fflush(cli_);
        // Held once a plain connection can no longer start writing.
        sqlite3* db = nullptr;
        // This connection sets no busy timeout, so a held lock is reported at once as SQLITE_BUSY.
        sqlite3_open(path.c_str(), &db);
        // At most 500 rounds with 10 ms pauses, about five seconds, so a shell that never gets the
        // lock cannot hang the test.
        for (int i = 0; i < 500; ++i) {
            int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            if (rc == SQLITE_BUSY) break;
            // The probe got the write lock itself, so the shell does not have it yet; it must be
            // given back or the shell could not take it.
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        sqlite3_close(db);
    }
    // The COMMIT keeps the inserted row; ending the shell without it would roll the row back.
    // pclose then waits for the shell to exit, so the lock is gone on return. Clearing cli_ makes
    // a second call, such as the destructor's, do nothing.
    void release() {
        if (!cli_) return;
        fputs("COMMIT;\n", cli_);
        pclose(cli_);
        cli_ = nullptr;
    }
    ~LockHolder() { release(); }

private:
    FILE* cli_;
};

TEST_F(StoreFileTest, CallsWaitForAnotherProcessLock) {
    LockHolder holder(path);
    // The release needs its own thread because setSetting blocks this one until the lock is free.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        holder.release();
    });
    auto start = std::chrono::steady_clock::now();
    store->setSetting("k", "v");
    auto waited = std::chrono::steady_clock::now() - start;
    releaser.join();
    // The bound is below the 800 ms of the sleep because the other thread may start sleeping
    // before start is taken.
    EXPECT_GE(waited, std::chrono::milliseconds(500));
    EXPECT_EQ(store->getSetting("k", ""), "v");
    // The holder's own row is there too, so the store waited for a finished commit.
    EXPECT_EQ(store->getSetting("held", ""), "1");
}

TEST_F(StoreFileTest, ALockHeldPastTheBusyTimeoutFailsTheCall) {
    LockHolder holder(path);
    auto start = std::chrono::steady_clock::now();
    try {
        store->setSetting("k", "v");
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "DB error: database is locked");
    }
    // The failure must come after a real wait; a call that gave up at once would have the same
    // text but not the time.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4500));
    holder.release();
    // The same call now succeeds, so a timeout leaves the store's connection usable.
    store->setSetting("k", "v");
    EXPECT_EQ(store->getSetting("k", ""), "v");
}

}  // namespace
}  // namespace kivo::test
