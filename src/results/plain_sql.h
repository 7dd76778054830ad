// A few statements with bound text parameters, for the small tables kept
// beside the stored series (the benches' live state, the web view's users).
// Each backend's SQL lives in its own file; this only carries it.
#pragma once
#include "results/results_backend.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace results {

using PlainRow = std::vector<std::optional<std::string>>;  // empty: NULL

class PlainSql {
public:
    virtual ~PlainSql() = default;
    virtual bool isPostgres() const = 0;
    // Runs a script of statements without parameters (schema).
    virtual void script(const std::string& sql) = 0;
    // One statement; ?1.. (SQLite) or $1.. (PostgreSQL) take params in order.
    virtual std::vector<PlainRow> query(const std::string& sql, const std::vector<std::string>& params = {}) = 0;
};

// The database a results_db setting names. forWriting false: a missing
// SQLite file is NoDatabase. timeoutMs: how long a locked SQLite file is
// waited for, and how long a PostgreSQL statement may run (its connection
// is given up after the longer of that and libpq's least, 2 s).
// Throws DatabaseError.
std::unique_ptr<PlainSql> openPlainSql(const std::string& setting, bool forWriting, int timeoutMs);

}  // namespace results
