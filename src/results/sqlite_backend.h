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

// A series waiting in the outbox, kept with the SHA-256 of its canonical
// form and the bench's signature of that hash.
struct OutboxEntry {
    std::string uid, queuedAtUtc;
    StoredSeries series;  // with its calibration contents
    std::string refusal;  // what the results database said when it refused it; empty: not refused
    std::string damage;   // why it cannot be sent as it is (changed in the outbox); empty: intact
};

// The outbox keeps series in the order they came, once each (by uid); a
// series put again keeps its place and takes the new refusal.
void putInOutbox(const std::string& path, const StoredSeries& series, const std::string& refusal = {});
void refuseInOutbox(const std::string& path, const std::string& uid, const std::string& refusal);
// Oldest first. A missing outbox holds nothing (and is not made).
std::vector<OutboxEntry> outboxEntries(const std::string& path);
std::vector<StoredSeries> seriesInOutbox(const std::string& path);
void removeFromOutbox(const std::string& path, const std::string& uid);

namespace sqliteTestHooks {
extern int busyTimeoutMs;   // how long a locked file is waited for (2000 ms)
extern long maxPageCount;   // above 0: every file opened is full at this size (disk full)
extern int schemaVersionLimit;  // above 0: a file is brought up to this version only (as an older program left it)
}  // namespace sqliteTestHooks

}  // namespace results
