/*
 * Picks PostgreSQL or SQLite from the form of the setting and passes the work on, so callers see
 * one interface.
 */
#include "results/results_backend.h"

#include "results/postgres_backend.h"
#include "results/sqlite_backend.h"

namespace results {

// rfind from position 0 can match at the start only; other text counts as a SQLite path.
bool namesPostgres(const std::string& setting) {
    return setting.rfind("postgresql://", 0) == 0 || setting.rfind("postgres://", 0) == 0;
}

std::unique_ptr<ResultsBackend> openResultsDatabase(const std::string& setting, bool forWriting) {
    if (namesPostgres(setting)) return openPostgresResults(setting, forWriting);
    return openSqliteResults(setting, forWriting);
}

void migrateResultsDatabase(const std::string& setting) {
    if (namesPostgres(setting)) migratePostgresResults(setting);
    else openSqliteResults(setting, true);
}

std::optional<StoredSeries> loadSeries(std::int64_t id, const std::string& databaseSetting) {
    return openResultsDatabase(databaseSetting, false)->load(id);
}

}  // namespace results
