/*
 * Drives the statement cache through Stmt objects against a real in-memory SQLite database. A Stmt
 * takes a prepared statement from the cache when it is built and gives it back when its scope
 * ends, so the inner blocks decide which statements are in use at each check. The fixture attaches
 * the cache before a test runs and clears it before the database closes.
 */
#include "store/stmt_cache.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "core/error.h"
#include "store/stmt.h"

namespace kivo {
namespace {

class StmtCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        sqlite3_exec(db, "CREATE TABLE t (n INTEGER); INSERT INTO t VALUES (1),(2),(3)", nullptr, nullptr,
                     nullptr);
        cache.attach(db);
    }
    void TearDown() override {
        // Has to come before the close: sqlite3_close returns SQLITE_BUSY while a prepared
        // statement is still open on the connection.
        cache.clear();
        EXPECT_EQ(sqlite3_close(db), SQLITE_OK);  // nothing left open
    }

    sqlite3* db = nullptr;
    StmtCache cache{2};
};

TEST_F(StmtCacheTest, AStatementComesBackResetWithItsBindingsCleared) {
    sqlite3_stmt* first = nullptr;
    {
        Stmt rows(cache, "SELECT n, ?1 FROM t ORDER BY n");
        rows.bindText(1, "bound");
        ASSERT_TRUE(rows.step());  // left after the first of three rows
        first = rows.handle();
        EXPECT_EQ(rows.text(1), "bound");
    }
    EXPECT_EQ(sqlite3_stmt_busy(first), 0);  // no read transaction held while kept
    Stmt again(cache, "SELECT n, ?1 FROM t ORDER BY n");
    EXPECT_EQ(again.handle(), first);
    ASSERT_TRUE(again.step());
    EXPECT_EQ(again.int64(0), 1);
    // Parameter 1 is left unbound this time, so a binding carried over from the first use would
    // show as text here.
    EXPECT_EQ(sqlite3_column_type(again.handle(), 1), SQLITE_NULL);
}

TEST_F(StmtCacheTest, TwoAtOnceWithOneTextEachHaveTheirOwn) {
    Stmt outer(cache, "SELECT n FROM t WHERE n>=? ORDER BY n");
    outer.bind(1, 2);
    ASSERT_TRUE(outer.step());
    {
        Stmt inner(cache, "SELECT n FROM t WHERE n>=? ORDER BY n");
        EXPECT_NE(inner.handle(), outer.handle());
        inner.bind(1, 3);
        ASSERT_TRUE(inner.step());
        EXPECT_EQ(inner.int64(0), 3);
    }
    EXPECT_EQ(outer.int64(0), 2);
    ASSERT_TRUE(outer.step());
    EXPECT_EQ(outer.int64(0), 3);
    // The outer statement is still in use and counts; the second one for the same text was not
    // kept.
    EXPECT_EQ(cache.size(), 1u);
}

TEST_F(StmtCacheTest, BeyondItsCapacityTheLeastUsedGoesButNeverOneInUse) {
    Stmt held(cache, "SELECT 1");
    { Stmt s(cache, "SELECT 2"); }
    { Stmt s(cache, "SELECT 3"); }  // "SELECT 2" goes; "SELECT 1" is in use
    EXPECT_EQ(cache.size(), 2u);
    ASSERT_TRUE(held.step());
    EXPECT_EQ(held.int64(0), 1);
    { Stmt s(cache, "SELECT 2"); }  // now "SELECT 3" goes
    EXPECT_EQ(cache.size(), 2u);
}

TEST_F(StmtCacheTest, BadTextRaisesAndKeepsNothing) {
    try {
        Stmt bad(cache, "SELEC 1");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "DB prepare failed: near \"SELEC\": syntax error \u2014 SELEC 1");
    }
    EXPECT_EQ(cache.size(), 0u);
}

}  // namespace
}  // namespace kivo
