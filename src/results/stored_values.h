// What a series read back from the results database may hold before the
// certificate, the web view or a file name is made from it: the figures a
// bench can give (finite, within wide physical bounds) and a result file
// name of the form F6 gives it. A row written by hand into the database
// (a flow of 4.9e-324, an error of 1e300, "../../x" as its file) is named
// here and never drawn, computed on or made into a path.
#pragma once
#include "results/stored_series.h"

#include <string>
#include <vector>

namespace results {

// Eight digits: the day, the month, the year and the series of that day.
bool isResultFileName(const std::string& name);

// One line per stored figure no bench gives; empty when there is none.
std::vector<std::string> figuresNoBenchGives(const StoredSeries& series);

}  // namespace results
