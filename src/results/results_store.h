// Where a stored series goes at F6: the results database of the installation,
// or, when that cannot take it, the outbox, from which it is sent at the next
// F6 or start-up, once. Nothing here ends the program.
#pragma once
#include "results/stored_series.h"
#include "state/bench_state.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace results {

struct ResultsSettings {
    std::string benchId;                 // the installation's bench_id, default the host name
    std::string database = "RESULTS.DB";  // results_db: a SQLite file or a PostgreSQL connection string
    std::string outbox = "OUTBOX.DB";
    std::string log = "RESULTS.LOG";  // why a series waits or was refused, one line each
};

void setResultsSettings(const ResultsSettings& settings);
// The settings stored with each series made at F6 from now on: those its
// certificate is made from, by name (the certificate's settings give them).
void setSettingsStoredWithSeries(const StoredSettings& stored);
const ResultsSettings& resultsSettings();
std::string hostName();

enum class StoreOutcome {
    stored,        // in the results database
    inOutbox,      // the database could not take it; it waits in the outbox
    heldInMemory,  // neither could be written: held by the program until the next F6
};

struct StoreReport {
    StoreOutcome outcome = StoreOutcome::stored;
    bool unreachable = false;   // the database server did not answer
    bool refused = false;       // the database refused this series (it waits in the outbox with the reason)
    std::int64_t id = 0;        // the series' id in the results database when stored
    std::size_t forwarded = 0;  // waiting series sent before it
    std::vector<std::int64_t> forwardedIds;  // the ids the database gave them
    std::string problem;        // what the database said, for the log of the caller
};

// Sends what waits (the outbox, then what the program holds), then the
// series, in that order, so that each bench's chain keeps the order of F6.
StoreReport storeSeries(StoredSeries series);
// At start-up and before each F6: sends what waits. Returns how many went.
// sentIds: the ids the database gave them (their certificates are made then).
std::size_t forwardWaitingSeries(std::string* problem = nullptr, std::vector<std::int64_t>* sentIds = nullptr);
// One line in the bench folder's log of the results database (RESULTS.LOG).
void noteInResultsLog(const std::string& text);
// Series held in memory because even the outbox could not be written.
std::size_t seriesHeldInMemory();

// F6, after RESULTFILE.DCE was written: the series from the bench state, with
// the program's version and the settings stored with it; not stored yet.
StoredSeries seriesAtF6(const BenchState& bench, const std::string& resultFileName);
// The series made at F6 into the results database, or where it waits. The
// series as made, with its id when the database took it (0 when it waits),
// and where it went.
struct RecordedSeries {
    StoredSeries series;
    StoreReport report;
};
RecordedSeries recordStoredSeries(StoredSeries series);

}  // namespace results
