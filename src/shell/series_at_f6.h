// F6 of the tests menu, after the result file was written: the series into
// the results database and its certificate beside the result file, each with
// its warning box when it could not go where it should. Neither stops F6.
#pragma once
#include "results/stored_series.h"
#include "state/bench_state.h"

#include <string>

// The series into the results database; a box when it went to the outbox or
// is held in memory. The series as made, with its id when the database took it.
results::StoredSeries recordSeriesAtF6(const BenchState& bench, const std::string& resultFileName);
// The series' certificate when the installation makes one at F6; a box
// naming the file and the reason when it could not be written.
void writeCertificateWithBox(const results::StoredSeries& series);
