// A SQLite results file is read as data only, whoever wrote it: no schema of
// its own may run code in the program (views, functions in the schema,
// writes to the schema), and no statement may run without end.
//   - SQLITE_DBCONFIG_DEFENSIVE: the schema cannot be written through SQL;
//   - trusted_schema off: the schema may call no function that is not harmless;
//   - views off: the program's schema has none, and a view put in place of a
//     table (an endless recursive query called "series") is refused;
//   - a progress handler ends a statement after about 2e9 steps of SQLite's
//     machine (tens of seconds; the largest of ours takes well under one) or
//     as soon as a signal came, so that the signal is acted on.
#pragma once
#include <sqlite3.h>

#include <cstdint>

namespace results {

struct SqliteWorkLimit {
    std::uint64_t ticks = 0;  // of the statement running; set to 0 before each one
    std::uint64_t mostTicks = 2'000'000;  // a tick is 1000 steps of SQLite's machine
    bool stoppedBySignal = false;
};

void guardSqlite(sqlite3* db, SqliteWorkLimit& limit);

// Before the first connection of the process: SQLite keeps no count of its
// memory (a count takes one lock of the whole library for every allocation,
// which the web view's threads would queue on).
void prepareSqliteLibrary();

}  // namespace results
