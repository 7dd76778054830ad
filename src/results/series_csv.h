// The stored series as CSV, one row per meter and test: the header line and
// the rows of one series, for `results csv` and the web view's download.
#pragma once
#include "results/stored_series.h"

#include <string>

namespace results {

std::string seriesCsvHeader();
std::string seriesCsvRows(const StoredSeries& s);

}  // namespace results
