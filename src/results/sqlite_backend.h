// The results database in a SQLite file (by default RESULTS.DB in the bench
// folder) and the outbox, a SQLite file of its own (OUTBOX.DB) where a series
// waits that the results database could not take.
#pragma once
#include "results/results_backend.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace results {

// forWriting: the file is made on first use, in WAL mode, and its schema is
// brought to the current version. A file without any write permission bit
// is taken as read-only, whoever runs the program. Not for writing: a
// missing file is a DatabaseError and nothing is made.
std::unique_ptr<ResultsBackend> openSqliteResults(const std::string& path, bool forWriting);

// The outbox keeps series in the order they came, once each (by uid).
void putInOutbox(const std::string& path, const StoredSeries& series);
// Oldest first. A missing outbox holds nothing (and is not made).
std::vector<StoredSeries> seriesInOutbox(const std::string& path);
void removeFromOutbox(const std::string& path, const std::string& uid);

namespace sqliteTestHooks {
extern int busyTimeoutMs;   // how long a locked file is waited for (2000 ms)
extern long maxPageCount;   // above 0: every file opened is full at this size (disk full)
}  // namespace sqliteTestHooks

}  // namespace results
