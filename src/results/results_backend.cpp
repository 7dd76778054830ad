#include "results/results_backend.h"

#include "results/postgres_backend.h"
#include "results/sqlite_backend.h"

namespace results {

bool namesPostgres(const std::string& setting) {
    return setting.rfind("postgresql://", 0) == 0 || setting.rfind("postgres://", 0) == 0;
}

std::unique_ptr<ResultsBackend> openResultsDatabase(const std::string& setting, bool forWriting) {
    if (namesPostgres(setting)) return openPostgresResults(setting, forWriting);
    return openSqliteResults(setting, forWriting);
}

}  // namespace results
