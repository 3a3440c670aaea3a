#pragma once
// A store on a real file in a private temporary folder, with this user's sealing key there too, and a
// second plain SQLite connection for what a test must arrange or inspect behind the store's back.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <ctime>
#include <memory>
#include <string>

#include "store/store.h"
#include "tests/support/temp_dir.h"

namespace kivo::test {

// A direct connection to the same file.
class RawDb {
public:
    explicit RawDb(const std::string& path) {
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("raw open failed");
        sqlite3_busy_timeout(db_, 5000);
    }
    ~RawDb() { sqlite3_close(db_); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    void exec(const std::string& sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            std::string text = message ? message : "?";
            sqlite3_free(message);
            throw std::runtime_error(text + " in: " + sql);
        }
    }
    // The first column of the first row as text ("" when no row).
    std::string value(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in: " + sql);
        std::string out;
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            if (p) out.assign(p, static_cast<size_t>(sqlite3_column_bytes(stmt, 0)));
        }
        sqlite3_finalize(stmt);
        return out;
    }
    int64_t number(const std::string& sql) { return std::stoll("0" + value(sql)); }

private:
    sqlite3* db_ = nullptr;
};

class StoreTest : public ::testing::Test {
protected:
    StoreTest() {
        // Sealing keys live under the configuration folder: give every test its own user.
        setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
        store = std::make_unique<Store>(path);
        rawDb = std::make_unique<RawDb>(path);
    }

    RawDb& raw() { return *rawDb; }

    int64_t addAccount(const std::string& email = "ann@example.org") {
        Account a;
        a.label = email;
        a.email = email;
        a.imapHost = "imap.example.org";
        a.smtpHost = "smtp.example.org";
        a.username = email;
        a.password = "secret";
        return store->saveAccount(a);
    }

    static MsgHead head(uint64_t uid, int64_t date = 0) {
        MsgHead h;
        h.uid = uid;
        h.date = date;
        return h;
    }

    static int64_t now() { return static_cast<int64_t>(std::time(nullptr)); }
    static constexpr int64_t kDay = 86400;

    TempDir dir;
    std::string path = dir.file("kivo.sqlite");
    std::unique_ptr<Store> store;
    std::unique_ptr<RawDb> rawDb;
};

}  // namespace kivo::test
