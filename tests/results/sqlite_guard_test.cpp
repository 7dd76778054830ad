// The guard every SQLite results file is opened with: a statement that would
// run without end is stopped, a view cannot be read, the schema cannot be
// written through SQL.
#include "results/sqlite_guard.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace {

struct GuardedDb {
    sqlite3* db = nullptr;
    results::SqliteWorkLimit limit;
    GuardedDb() {
        sqlite3_open(":memory:", &db);
        sqlite3_exec(db, "CREATE TABLE t (x); CREATE VIEW v AS SELECT x FROM t", nullptr, nullptr, nullptr);
        results::guardSqlite(db, limit);
    }
    ~GuardedDb() { sqlite3_close(db); }
    int exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
};

}  // namespace

TEST(SqliteGuard, AnEndlessQueryIsStopped) {
    GuardedDb g;
    g.limit.mostTicks = 1000;  // a million steps rather than two thousand million
    const int rc = g.exec("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT count(*) FROM n");
    EXPECT_EQ(rc, SQLITE_INTERRUPT);
    EXPECT_FALSE(g.limit.stoppedBySignal);
    g.limit.ticks = 0;  // the next statement starts with its own budget
    EXPECT_EQ(g.exec("INSERT INTO t VALUES (1)"), SQLITE_OK);
}

TEST(SqliteGuard, NoViewIsReadAndTheSchemaIsNotWrittenThroughSql) {
    GuardedDb g;
    EXPECT_EQ(g.exec("SELECT * FROM t"), SQLITE_OK);
    EXPECT_NE(g.exec("SELECT * FROM v"), SQLITE_OK);
    EXPECT_NE(g.exec("PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = '' WHERE name = 't'"), SQLITE_OK);
}
