// The results database in a PostgreSQL server, shared by a laboratory's
// benches, each with its own chain. The connection string is libpq's.
#pragma once
#include "results/results_backend.h"

#include <memory>
#include <string>

namespace results {

// Connects (5 s at most, unless the string sets connect_timeout). For
// writing, a schema of an earlier version is brought to the current one,
// which only the owner of the database may do: a bench's role that may only
// insert and select then gets a DatabaseError that says so. A server that
// cannot be reached is a DatabaseError with unreachable set.
std::unique_ptr<ResultsBackend> openPostgresResults(const std::string& conninfo, bool forWriting);
// Makes or upgrades the schema, as the owner; the version it is at.
int migratePostgresResults(const std::string& conninfo);

namespace postgresTestHooks {
extern int schemaVersionLimit;  // above 0: the schema is brought up to this version only (as an older program left it)
}  // namespace postgresTestHooks

}  // namespace results
