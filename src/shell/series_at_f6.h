// F6 of the tests menu, after the result file was written: the series into
// the results database and its certificate beside the result file, each with
// its warning box when it could not go where it should. Neither stops F6.
#pragma once
#include "results/results_store.h"
#include "results/stored_series.h"
#include "state/bench_state.h"

#include <string>

// The series into the results database; a box when it went to the outbox or
// is held in memory. The series as made, with its id when the database took
// it, and where it went.
results::RecordedSeries recordSeriesAtF6(const BenchState& bench, const std::string& resultFileName);

// At start-up: what waits in the outbox goes to the results database, and
// each series that went gets its certificate then, once.
void forwardWaitingSeriesAtStart();

// What F6 stored, in two lines of at most 37 characters: the result file,
// and where the series went ("STORED: 12059800.DCE", "AND IN THE RESULTS
// DATABASE.").
struct StoredWhere {
    std::string file, database;
};

// The series' certificate when the installation makes one at F6; a box
// naming the file, the reason and what is stored when it could not be written.
void writeCertificateWithBox(const results::StoredSeries& series, const StoredWhere& stored);
