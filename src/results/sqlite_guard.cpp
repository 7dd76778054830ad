/*
 * Restricts a connection and meters its work: SQLite calls onProgress while a statement runs, and
 * the caller's SqliteWorkLimit carries the tick count and whether a signal ended it.
 */
#include "results/sqlite_guard.h"

#include "platform/platform.h"

#include <mutex>

namespace results {

namespace {

constexpr int stepsPerTick = 1000;

int onProgress(void* context) {
    auto* limit = static_cast<SqliteWorkLimit*>(context);
    if (platform::signalPending()) {
        limit->stoppedBySignal = true;
        return 1;
    }
    // A nonzero return interrupts the statement; the tick that equals mostTicks still passes.
    return ++limit->ticks > limit->mostTicks ? 1 : 0;
}

}  // namespace

void prepareSqliteLibrary() {
    static std::once_flag once;
    // Refused (and harmless) once the library has started.
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

void guardSqlite(sqlite3* db, SqliteWorkLimit& limit) {
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    // SQLite keeps this address, so limit must outlive the handler.
    sqlite3_progress_handler(db, stepsPerTick, onProgress, &limit);
}

}  // namespace results
