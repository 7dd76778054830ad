// The report export (after the result file at F6): TEMP.DCE with the meters
// data and the results, then the report document opened by the desktop's
// opener, which produces the test report from TEMP.DCE.
#pragma once
#include "state/bench_state.h"

#include <string>

// false when TEMP.DCE could not be written: the box names the file and the
// reason, then `stored` (what F6 stored, at most 56 characters).
bool exportReport(BenchState& bench, const std::string& stored = "NO RESULTS WERE STORED.");
