// The stored series made from the bench state at F6, after the result file
// RESULTFILE.DCE was written.
#pragma once
#include "results/stored_series.h"
#include "state/bench_state.h"

#include <string>

namespace results {

// The UTC time of the platform's wall clock, "YYYY-MM-DDTHH:MM:SSZ".
std::string utcStamp();

// Only the tests done (mean flow rate not 0) are taken; a meter with the error
// 99.9 has no result. The calibration files are the settings in force, in the
// byte layout of TABLA.DAT and SPAN.DAT. Chain fields and id stay empty.
StoredSeries seriesFromBench(const BenchState& bench, const std::string& resultFile, const std::string& benchId,
                             const std::string& storedAtUtc);

}  // namespace results
