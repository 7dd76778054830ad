// The results database in a PostgreSQL server, shared by a laboratory's
// benches, each with its own chain. The connection string is libpq's.
#pragma once
#include "results/results_backend.h"

#include <memory>
#include <string>

namespace results {

// Connects (5 s at most, unless the string sets connect_timeout); for
// writing, the schema is brought to the current version. A server that
// cannot be reached is a DatabaseError with unreachable set.
std::unique_ptr<ResultsBackend> openPostgresResults(const std::string& conninfo, bool forWriting);

}  // namespace results
