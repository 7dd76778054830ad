// The results interface written once over the primitives of a database
// session: the chain-append steps, the list, the load and the chain order.
#pragma once
#include "results/results_backend.h"
#include "results/sql_session.h"

#include <memory>

namespace results {

// empty: the database has no schema yet (opened for reading only); it then
// holds no series.
std::unique_ptr<ResultsBackend> sqlResults(std::unique_ptr<SqlSession> session, bool empty);

}  // namespace results
